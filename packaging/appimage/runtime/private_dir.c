/*
 * Creates uniquely named private directories and removes whole trees. Removal walks the tree
 * twice, first to make the directories writable and then to delete from the bottom up.
 */
#include "private_dir.h"

#include <ctype.h>
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

char* make_private_dir(const char* prefix, const char* name) {
  const char* base = getenv("TMPDIR");
  if (!base || base[0] != '/') base = "/tmp";
  // Six characters of the name tell the user whose directory it is.
  char short_name[7] = {0};
  for (size_t i = 0; i < 6 && name[i]; ++i)
    short_name[i] = isalnum((unsigned char)name[i]) ? name[i] : '_';
  char* path = NULL;
  // mkdtemp replaces the six X's in place, so path ends up holding the real name.
  if (asprintf(&path, "%s/%s%sXXXXXX", base, prefix, short_name) < 0) return NULL;
  if (!mkdtemp(path)) {
    int error = errno;
    free(path);
    errno = error;
    return NULL;
  }
  return path;
}

static int open_up(const char* path, const struct stat* status, int type, struct FTW* where) {
  (void)status;
  (void)where;
  // A directory without write permission keeps its entries.
  if (type == FTW_D) chmod(path, 0700);
  return 0;
}

static int remove_entry(const char* path, const struct stat* status, int type, struct FTW* where) {
  (void)status;
  (void)where;
  // FTW_DP marks a directory whose contents have been visited, so it should be empty by now. An
  // entry that has vanished meanwhile counts as removed.
  int failed = type == FTW_DP ? rmdir(path) : unlink(path);
  return failed && errno != ENOENT ? -1 : 0;
}

int remove_tree(const char* path) {
  enum { kOpenDirectories = 16 };
  // Without FTW_DEPTH parents come before their children.
  if (nftw(path, open_up, kOpenDirectories, FTW_PHYS | FTW_MOUNT) != 0) return -1;
  return nftw(path, remove_entry, kOpenDirectories, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
}
