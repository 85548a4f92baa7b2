/*
 * Lets the program start without libfuse3 and binds to it at run time. One table of functions is
 * expanded three times: into a struct of pointers, into definitions that bear libfuse's own names
 * and call through those pointers, and into the lookups that fill them. Callers, squashfuse among
 * them, therefore use the ordinary names and need no change. The pointers are null until
 * fuse_library_open has filled them, so a call made before that would jump to address zero.
 */
#include "fuse_library.h"

#include <dlfcn.h>
#include <fuse_lowlevel.h>
#include <stdio.h>
#include <string.h>

// The ABI version of the functions as the headers declare them: the library
// keeps it under this name while newer versions add others.
static const char kVersion[] = "FUSE_3.0";
// There is no slash in the name, so dlopen searches the system's usual library directories for it.
static const char kLibrary[] = "libfuse3.so.3";

// Every libfuse function that this program or the squashfuse archive calls,
// as (name, return type, parameters, arguments) for functions with a result
// and (name, parameters, arguments) for those without. The linker takes them
// from the definitions below, which call the library's through a pointer.
#define FUSE_FUNCTIONS(RESULT, NO_RESULT)                                                        \
  RESULT(fuse_add_direntry, size_t,                                                              \
         (fuse_req_t req, char* buf, size_t bufsize, const char* name, const struct stat* stbuf, \
          off_t off),                                                                            \
         (req, buf, bufsize, name, stbuf, off))                                                  \
  NO_RESULT(fuse_cmdline_help, (void), ())                                                       \
  NO_RESULT(fuse_opt_free_args, (struct fuse_args * args), (args))                               \
  RESULT(fuse_reply_attr, int, (fuse_req_t req, const struct stat* attr, double attr_timeout),   \
         (req, attr, attr_timeout))                                                              \
  RESULT(fuse_reply_buf, int, (fuse_req_t req, const char* buf, size_t size), (req, buf, size))  \
  RESULT(fuse_reply_entry, int, (fuse_req_t req, const struct fuse_entry_param* e), (req, e))    \
  RESULT(fuse_reply_err, int, (fuse_req_t req, int err), (req, err))                             \
  NO_RESULT(fuse_reply_none, (fuse_req_t req), (req))                                            \
  RESULT(fuse_reply_open, int, (fuse_req_t req, const struct fuse_file_info* fi), (req, fi))     \
  RESULT(fuse_reply_readlink, int, (fuse_req_t req, const char* link), (req, link))              \
  RESULT(fuse_reply_statfs, int, (fuse_req_t req, const struct statvfs* stbuf), (req, stbuf))    \
  RESULT(fuse_reply_xattr, int, (fuse_req_t req, size_t count), (req, count))                    \
  RESULT(fuse_req_userdata, void*, (fuse_req_t req), (req))                                      \
  NO_RESULT(fuse_session_destroy, (struct fuse_session * se), (se))                              \
  RESULT(fuse_session_fd, int, (struct fuse_session * se), (se))                                 \
  RESULT(fuse_session_mount, int, (struct fuse_session * se, const char* mountpoint),            \
         (se, mountpoint))                                                                       \
  RESULT(fuse_session_new, struct fuse_session*,                                                 \
         (struct fuse_args * args, const struct fuse_lowlevel_ops* op, size_t op_size,           \
          void* userdata),                                                                       \
         (args, op, op_size, userdata))                                                          \
  NO_RESULT(fuse_session_process_buf, (struct fuse_session * se, const struct fuse_buf* buf),    \
            (se, buf))                                                                           \
  RESULT(fuse_session_receive_buf, int, (struct fuse_session * se, struct fuse_buf * buf),       \
         (se, buf))                                                                              \
  NO_RESULT(fuse_session_unmount, (struct fuse_session * se), (se))

// Takes the pointer's type from the header's declaration, so it can't drift from the real
// signature. The variadic tail swallows the rest of an entry, which lets one macro serve both
// entry shapes.
#define POINTER(name, ...) __typeof__(&name) name;
// Shared by all the definitions below; static storage starts it out as null pointers.
static struct { FUSE_FUNCTIONS(POINTER, POINTER) } library;
#undef POINTER

// For fuse_session_fd this yields a function of that name that returns library.fuse_session_fd
// (se). The parameter list must agree with the header, or the compiler reports conflicting
// declarations.
#define DEFINE_RESULT(name, type, parameters, arguments) \
  type name parameters { return library.name arguments; }
// Kept apart from the form above because these functions return void and have no value to pass on.
#define DEFINE_NO_RESULT(name, parameters, arguments) \
  void name parameters { library.name arguments; }
// A function newly called anywhere in the program needs only a new entry in the table; the
// pointer, the definition and the lookup follow from it.
FUSE_FUNCTIONS(DEFINE_RESULT, DEFINE_NO_RESULT)
#undef DEFINE_RESULT
#undef DEFINE_NO_RESULT

int fuse_library_open(char* why, size_t size) {
  // Kept open for the life of the process: the guardian serves the mount
  // with it until the program ends.
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the library's own symbols at once, so one that can't be fully bound fails
  // here and not later, in the middle of serving the mount.
  if (!handle) {
    // Copied out at once, since a later dl call may overwrite dlerror's text; a reason longer than
    // size is cut.
    snprintf(why, size, "%s", dlerror());
    return -1;
  }
  // Each lookup lands here first, and memcpy then moves its bytes into the typed pointer, because
  // ISO C defines no conversion from an object pointer to a function pointer.
  void* symbol = NULL;
#define LOOK_UP(name, ...)                                                        \
  if (!(symbol = dlvsym(handle, #name, kVersion))) {                              \
    snprintf(why, size, "%s has no %s of version %s", kLibrary, #name, kVersion); \
    return -1;                                                                    \
  }                                                                               \
  memcpy(&library.name, &symbol, sizeof symbol);
  // Stops at the first function not found. The entries before it stay filled, but the set is
  // incomplete, so a result of -1 means none of them may be used.
  FUSE_FUNCTIONS(LOOK_UP, LOOK_UP)
#undef LOOK_UP
  return 0;
}
