#pragma once

#include <sys/types.h>

// The runtime's own exit statuses, which --appimage-help and the README list.
// Each reason FUSE cannot be used has its own, apart from one that AppRun
// could not be started, so that a script can tell them apart.
enum appimage_status {
  kStatusFailed = 1,           // a damaged or incomplete file, or a system call failed
  kStatusUsage = 2,            // an --appimage- option used wrongly
  kStatusNoFuseLibrary = 121,  // libfuse3.so.3 cannot be loaded
  kStatusNoFuseDevice = 122,   // /dev/fuse cannot be opened
  kStatusMountFailed = 123,    // the mount failed: fusermount3 missing or not allowed
  kStatusCannotRun = 127,      // AppRun cannot be started
};

// The AppImage this runtime runs from: the program at its head and the
// squashfs image appended to it.
struct appimage {
  char* path;        // absolute, symbolic links resolved
  const char* name;  // the file's name, for messages
  int fd;            // the file this process was started from, close-on-exec
  off_t offset;      // where the image starts: the size of the program
  off_t size;        // of the whole file
};

// Opens the running file. Prints why and returns -1 when it cannot.
int appimage_open_self(struct appimage* self);

// Whether a whole squashfs image follows the program: its superblock, and
// every byte the superblock says the image uses. A file cut short by an
// interrupted download fails here, before anything is mounted or written.
// Prints why and returns -1 when not.
int appimage_check_image(const struct appimage* self);

// Prints "<name>: <message>" on standard error.
void appimage_error(const struct appimage* self, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
