#pragma once

#include <sys/types.h>

// The number of bytes the ELF executable at the head of fd occupies: the end
// of its last header table or segment, whichever lies furthest. Whatever
// follows it in the file is data appended to the program. -1 with errno set
// (ENOEXEC for a file that is no 64-bit ELF) when it cannot be read.
off_t elf_image_size(int fd);
