/*
 * Unpacks the squashfs image appended to the program into a directory, and can run the application
 * from such a copy. extract_image walks the image and hands each chosen entry to extract_entry,
 * which opens the parent below the target and makes the directory, file or link there. Directory
 * modes are only recorded during the walk; apply_modes sets them afterwards. run_extracted unpacks
 * into a private directory, starts the guardian that deletes it, and only then runs AppRun.
 */
#include "extract.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <poll.h>
#include <squashfuse/squashfuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guardian.h"
#include "launch.h"
#include "private_dir.h"

// Directories are made writable while they are filled and given their own
// mode at the end, deepest first.
struct directory_modes {
  // Owned copies of the paths, relative to the root; paths[i] goes with modes[i] for i below
  // count. apply_modes frees them.
  char** paths;
  mode_t* modes;
  size_t count, capacity;
};

static int remember_mode(struct directory_modes* dirs, const char* path, mode_t mode) {
  if (dirs->count == dirs->capacity) {
    size_t capacity = dirs->capacity ? dirs->capacity * 2 : 64;
    char** paths = realloc(dirs->paths, capacity * sizeof *paths);
    // A realloc that succeeds has given up the old block, so each pointer is stored at once even
    // if the other call fails. capacity grows only when both arrays did.
    if (paths) dirs->paths = paths;
    mode_t* modes = realloc(dirs->modes, capacity * sizeof *modes);
    if (modes) dirs->modes = modes;
    if (!paths || !modes) return -1;
    dirs->capacity = capacity;
  }
  if (!(dirs->paths[dirs->count] = strdup(path))) return -1;
  dirs->modes[dirs->count++] = mode;
  return 0;
}

// Refuses "", "." and "..", so a path in the image cannot climb out of the target.
static int acceptable_name(const char* name, size_t length) {
  return length > 0 && !(length == 1 && name[0] == '.') &&
         !(length == 2 && name[0] == '.' && name[1] == '.');
}

// Opens the directory at path under root, creating what is missing, one
// component at a time and never through a symbolic link. -1 with errno.
static int open_directory(int root, const char* path, size_t length) {
  // Works on a duplicate, so the caller can close the result while root stays open. An empty path
  // gives the duplicate itself; "usr/lib/x" with length 7 opens "usr", then "lib".
  int current = dup(root);
  size_t start = 0;
  while (current >= 0 && start < length) {
    size_t end = start;
    while (end < length && path[end] != '/') ++end;
    char name[NAME_MAX + 1];
    if (!acceptable_name(path + start, end - start) || end - start > NAME_MAX) {
      close(current);
      errno = EINVAL;
      return -1;
    }
    memcpy(name, path + start, end - start);
    name[end - start] = '\0';
    if (mkdirat(current, name, 0755) != 0 && errno != EEXIST) {
      close(current);
      return -1;
    }
    // mkdirat also reports EEXIST for a file or a link; these flags refuse both, so a link
    // unpacked earlier cannot redirect later writes.
    int next = openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(current);
    current = next;
    start = end + 1;
  }
  return current;
}

static int copy_file(sqfs* fs, sqfs_inode* inode, int parent, const char* name) {
  // A file left by an earlier extraction is replaced, not written into. The new one stays at 0600
  // until its content is complete.
  if (unlinkat(parent, name, 0) != 0 && errno != ENOENT) return -1;
  int out = openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  static char buffer[1 << 17];
  const sqfs_off_t size = (sqfs_off_t)inode->xtra.reg.file_size;
  int failed = 0;
  for (sqfs_off_t at = 0; at < size && !failed;) {
    sqfs_off_t chunk =
        size - at < (sqfs_off_t)sizeof buffer ? size - at : (sqfs_off_t)sizeof buffer;
    // chunk goes in as the size wanted and comes back as the size read; accepting 0 would loop
    // forever.
    if (sqfs_read_range(fs, inode, at, &chunk, buffer) != SQFS_OK || chunk <= 0) {
      errno = EIO;
      failed = 1;
      break;
    }
    for (sqfs_off_t written = 0; written < chunk && !failed;) {
      ssize_t step = write(out, buffer + written, (size_t)(chunk - written));
      if (step < 0)
        failed = 1;
      else
        written += step;
    }
    at += chunk;
  }
  // Set-ID bits would mean nothing in a user's copy.
  if (!failed && fchmod(out, inode->base.mode & 0777) != 0) failed = 1;
  // close can change errno, so the first failure's value is kept for the caller's message.
  int error = errno;
  if (close(out) != 0 && !failed) return -1;
  errno = error;
  return failed ? -1 : 0;
}

static int copy_link(sqfs* fs, sqfs_inode* inode, int parent, const char* name) {
  size_t size = 0;
  // Without a buffer this only asks for the size; the second call fills the allocation.
  if (sqfs_readlink(fs, inode, NULL, &size) != SQFS_OK) {
    errno = EIO;
    return -1;
  }
  size_t capacity = size + 1;
  char* target = malloc(capacity);
  if (!target) return -1;
  int failed = sqfs_readlink(fs, inode, target, &capacity) != SQFS_OK;
  if (failed) errno = EIO;
  if (!failed && unlinkat(parent, name, 0) != 0 && errno != ENOENT) failed = 1;
  if (!failed && symlinkat(target, parent, name) != 0) failed = 1;
  free(target);
  return failed ? -1 : 0;
}

static int extract_entry(sqfs* fs, int root, const char* path, sqfs_inode* inode,
                         struct directory_modes* dirs) {
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!acceptable_name(name, strlen(name))) {
    errno = EINVAL;
    return -1;
  }
  int parent = open_directory(root, path, slash ? (size_t)(slash - path) : 0);
  if (parent < 0) return -1;
  int failed = 0;
  switch (inode->base.inode_type) {
    case SQUASHFS_DIR_TYPE:
    case SQUASHFS_LDIR_TYPE:
      failed = (mkdirat(parent, name, 0755) != 0 && errno != EEXIST) ||
               remember_mode(dirs, path, inode->base.mode & 0777) != 0;
      break;
    case SQUASHFS_REG_TYPE:
    case SQUASHFS_LREG_TYPE:
      failed = copy_file(fs, inode, parent, name) != 0;
      break;
    case SQUASHFS_SYMLINK_TYPE:
    case SQUASHFS_LSYMLINK_TYPE:
      failed = copy_link(fs, inode, parent, name) != 0;
      break;
    default:
      break;  // devices, pipes and sockets have no place in an application
  }
  int error = errno;
  close(parent);
  errno = error;
  return failed ? -1 : 0;
}

static int apply_modes(int root, struct directory_modes* dirs) {
  int failed = 0;
  // Directories were recorded parent first. Going backwards, a parent whose mode forbids searching
  // it is closed off only after its children are done.
  for (size_t i = dirs->count; i-- > 0;) {
    int directory = open_directory(root, dirs->paths[i], strlen(dirs->paths[i]));
    if (directory < 0 || fchmod(directory, dirs->modes[i]) != 0) failed = 1;
    if (directory >= 0) close(directory);
    free(dirs->paths[i]);
  }
  free(dirs->paths);
  free(dirs->modes);
  return failed ? -1 : 0;
}

int extract_image(const struct appimage* self, const char* target, const char* pattern, bool list) {
  // The image gets a descriptor of its own: it closes it when destroyed.
  sqfs fs;
  int image = fcntl(self->fd, F_DUPFD_CLOEXEC, 0);
  if (image < 0 || sqfs_init(&fs, image, (size_t)self->offset) != SQFS_OK) {
    appimage_error(self, "cannot read its file system image: the file is damaged");
    return -1;
  }
  if (mkdir(target, 0755) != 0 && errno != EEXIST) {
    appimage_error(self, "cannot create %s: %s", target, strerror(errno));
    return -1;
  }
  int root = open(target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) {
    appimage_error(self, "cannot open %s: %s", target, strerror(errno));
    return -1;
  }

  struct directory_modes dirs = {0};
  sqfs_traverse walk;
  sqfs_err error = sqfs_traverse_open(&walk, &fs, sqfs_inode_root(&fs));
  int failed = error != SQFS_OK;
  while (!failed && sqfs_traverse_next(&walk, &error)) {
    if (walk.dir_end || (pattern && fnmatch(pattern, walk.path, 0) != 0)) continue;
    sqfs_inode inode;
    if (sqfs_inode_get(&fs, &inode, sqfs_dentry_inode(&walk.entry)) != SQFS_OK) {
      error = SQFS_ERR;
      break;
    }
    if (extract_entry(&fs, root, walk.path, &inode, &dirs) != 0) {
      appimage_error(self, "cannot write %s/%s: %s", target, walk.path, strerror(errno));
      failed = 1;
    } else if (list) {
      printf("%s/%s\n", target, walk.path);
    }
  }
  // A failed write has already been reported and leaves error at SQFS_OK, so one cause gives one
  // message.
  if (error != SQFS_OK && !failed) {
    appimage_error(self, "cannot read its file system image: the file is damaged");
    failed = 1;
  }
  sqfs_traverse_close(&walk);
  // Runs after a failure too, as it also frees the recorded paths.
  if (apply_modes(root, &dirs) != 0 && !failed) {
    appimage_error(self, "cannot set the modes of the directories under %s: %s", target,
                   strerror(errno));
    failed = 1;
  }
  close(root);
  sqfs_destroy(&fs);
  return failed ? -1 : 0;
}

static void remove_when_ended(int ended_fd, void* data) {
  struct pollfd ended = {.fd = ended_fd, .events = POLLIN};
  while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  remove_tree(data);
}

int run_extracted(const struct appimage* self, const char* argv0, char** args) {
  char* directory = make_private_dir(".extracted_", self->name);
  if (!directory) {
    appimage_error(self, "cannot create a temporary directory: %s", strerror(errno));
    return kStatusFailed;
  }
  if (extract_image(self, directory, NULL, false) != 0) {
    remove_tree(directory);
    return kStatusFailed;
  }
  // Started once the copy is complete; until then each failure removes the directory here,
  // afterwards that is left to the guardian.
  if (start_guardian(remove_when_ended, directory) != 0) {
    appimage_error(self, "cannot start the process that cleans up after it: %s", strerror(errno));
    remove_tree(directory);
    return kStatusFailed;
  }
  return run_apprun(self, directory, argv0, args);
}
