/*
 * Opens the running executable, finds where its ELF program ends and checks the squashfs image
 * that starts there. appimage_open_self fills the struct and has to succeed before
 * appimage_check_image, which takes the descriptor, size and offset from it. Both print their
 * reason through appimage_error before they return -1.
 */
#include "appimage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "elf_size.h"

// The leading fields of a squashfs 4 superblock, all little-endian.
enum { kSuperblockSize = 96, kMagicAt = 0, kMajorAt = 28, kBytesUsedAt = 40 };
static const uint32_t kSquashfsMagic = 0x73717368;  // "hsqs"

void appimage_error(const struct appimage* self, const char* format, ...) {
  // The name is still null when appimage_open_self fails early, so a fixed word stands in for it.
  fprintf(stderr, "%s: ", self && self->name ? self->name : "AppImage");
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
}

int appimage_open_self(struct appimage* self) {
  memset(self, 0, sizeof *self);
  self->fd = -1;
  // The running file itself, even when the name now leads to another one.
  self->fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  self->path = realpath("/proc/self/exe", NULL);
  if (self->fd < 0 || !self->path) {
    appimage_error(self, "cannot open the running file: %s", strerror(errno));
    return -1;
  }
  // The name points into path and is no copy: it is valid only as long as path is.
  const char* slash = strrchr(self->path, '/');
  self->name = slash ? slash + 1 : self->path;
  struct stat status;
  if (fstat(self->fd, &status) != 0) {
    appimage_error(self, "cannot read %s: %s", self->path, strerror(errno));
    return -1;
  }
  self->size = status.st_size;
  self->offset = elf_image_size(self->fd);
  if (self->offset < 0) {
    appimage_error(self, "cannot read the program's ELF headers: %s", strerror(errno));
    return -1;
  }
  return 0;
}

static uint64_t little_endian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  // Starts at the last, highest byte: 0x34 0x12 gives 0x12 first, then 0x1234.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

int appimage_check_image(const struct appimage* self) {
  unsigned char superblock[kSuperblockSize];
  // When less than a superblock is left, nothing is read and got stays 0, so a bare program
  // without an image gets the same message as a wrong magic number.
  const off_t available = self->size - self->offset;
  ssize_t got = available >= kSuperblockSize
                    ? pread(self->fd, superblock, sizeof superblock, self->offset)
                    : 0;
  if (got != kSuperblockSize || little_endian(superblock + kMagicAt, 4) != kSquashfsMagic) {
    appimage_error(self,
                   "no file system image follows the program at byte %lld: the file is damaged or "
                   "incomplete; download it again",
                   (long long)self->offset);
    return -1;
  }
  if (little_endian(superblock + kMajorAt, 2) != 4) {
    appimage_error(self, "the file system image is not squashfs 4: the file is damaged");
    return -1;
  }
  const uint64_t used = little_endian(superblock + kBytesUsedAt, 8);
  // With 5000 bytes in the file and the image at 1000, 4000 are available: an image that uses 4096
  // is refused. Extra bytes after the image are accepted.
  if (used > (uint64_t)available) {
    appimage_error(
        self,
        "the file is incomplete: its file system image needs %llu bytes after byte %lld, "
        "but only %lld are there; download it again",
        (unsigned long long)used, (long long)self->offset, (long long)available);
    return -1;
  }
  return 0;
}
