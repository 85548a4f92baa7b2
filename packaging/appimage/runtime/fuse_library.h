#pragma once

#include <stddef.h>

// libfuse3 is opened only when the image is to be mounted, so that the
// options that need no FUSE (extraction above all, the remedy where FUSE is
// missing) work on a machine without the library. Until this has succeeded,
// no libfuse function may be called.
//
// Opens libfuse3.so.3 and looks up every function the runtime and squashfuse
// call, once. 0, or -1 with the reason written to why.
int fuse_library_open(char* why, size_t size);
