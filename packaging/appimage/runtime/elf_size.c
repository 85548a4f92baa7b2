/*
 * Works out a program's length from its headers alone, as the furthest end among the two header
 * tables and the segments. Every read goes through read_exactly, which uses pread, so the file
 * position of fd stays where it was.
 */
#include "elf_size.h"

#include <elf.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

static int read_exactly(int fd, void* buffer, size_t size, off_t offset) {
  ssize_t got = pread(fd, buffer, size, offset);
  if (got == (ssize_t)size) return 0;
  if (got >= 0) errno = ENOEXEC;  // a header cut short is no executable
  return -1;
}

static off_t larger(off_t a, off_t b) { return a > b ? a : b; }

off_t elf_image_size(int fd) {
  Elf64_Ehdr header;
  if (read_exactly(fd, &header, sizeof header, 0) != 0) return -1;
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB) {
    errno = ENOEXEC;
    return -1;
  }

  // With 0xffff sections or more the count lives in the first section header.
  Elf64_Xword sections = header.e_shnum;
  if (sections == 0 && header.e_shoff != 0) {
    Elf64_Shdr first;
    if (read_exactly(fd, &first, sizeof first, (off_t)header.e_shoff) != 0) return -1;
    sections = first.sh_size;
  }
  // A section table at byte 9000 with 30 headers of 64 bytes ends at 10920; the program header
  // table is measured the same way.
  off_t end = larger((off_t)(header.e_shoff + sections * header.e_shentsize),
                     (off_t)(header.e_phoff + (Elf64_Xword)header.e_phnum * header.e_phentsize));
  for (Elf64_Half i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (read_exactly(fd, &segment, sizeof segment,
                     (off_t)(header.e_phoff + (Elf64_Xword)i * header.e_phentsize)) != 0)
      return -1;
    // Counts p_filesz, not p_memsz: zero-filled memory such as .bss takes no room in the file.
    end = larger(end, (off_t)(segment.p_offset + segment.p_filesz));
  }
  return end;
}
