// Makes chosen calls of the C library fail, for a test program run with this
// library in LD_PRELOAD:
//
//   NELV_FAULT=CALL:ERRNO[:N][,CALL:ERRNO[:N]...]
//                               the Nth (default first) call of CALL fails
//                               with ERRNO (a name such as ENOSPC), or with
//                               KILL the process is killed there, before the
//                               call is made; up to four faults, on
//                               different calls
//   NELV_FAULT_ROOT=DIR         only calls on paths, or on descriptors of
//                               files, below DIR count
//   NELV_FAULT_REPORT=FILE      the number of faults injected is written
//                               there at exit, so that a test knows its
//                               faults were reached
//
// CALL is one of open, write, fchmod, fsync, close, rename, link, symlink,
// mkdtemp, chmod.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kKill = -1 };

static const struct {
  const char* name;
  int value;
} kErrors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EXDEV", EXDEV},   {"EACCES", EACCES},
               {"EROFS", EROFS},   {"EPERM", EPERM}, {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT},
               {"EFBIG", EFBIG},   {"KILL", kKill}};

enum { kMaxFaults = 4 };

static struct {
  char call[32];
  int error;
  int nth;
  int calls_seen;
} faults[kMaxFaults];
static int fault_count;
static int fired;

static void read_one_fault(const char* spec) {
  if (fault_count == kMaxFaults) {
    fprintf(stderr, "fault_injection: more than four faults\n");
    abort();
  }
  char error_name[32] = "";
  int nth = 1;
  if (sscanf(spec, "%31[^:,]:%31[^:,]:%d", faults[fault_count].call, error_name, &nth) < 2) {
    fprintf(stderr, "fault_injection: cannot read the fault %s\n", spec);
    abort();
  }
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i)
    if (strcmp(error_name, kErrors[i].name) == 0) faults[fault_count].error = kErrors[i].value;
  if (!faults[fault_count].error) {
    fprintf(stderr, "fault_injection: unknown error %s\n", error_name);
    abort();
  }
  faults[fault_count++].nth = nth;
}

__attribute__((constructor)) static void read_faults(void) {
  for (const char* spec = getenv("NELV_FAULT"); spec && *spec;) {
    read_one_fault(spec);
    spec = strchr(spec, ',');
    if (spec) ++spec;
  }
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("NELV_FAULT_REPORT");
  if (!path) return;
  FILE* out = fopen(path, "w");
  if (out) {
    fprintf(out, "%d\n", fired);
    fclose(out);
  }
}

static int below_root(const char* path) {
  const char* root = getenv("NELV_FAULT_ROOT");
  if (!root || !path) return 0;
  const size_t length = strlen(root);
  return strncmp(path, root, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

static int fd_below_root(int fd) {
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0) return 0;
  target[length] = '\0';
  return below_root(target);
}

// Whether this call is one to fail; sets errno when it is.
static int inject(const char* call, int counts) {
  if (!counts) return 0;
  // The table's own size bounds the loop too, so that the compiler sees no
  // read past its end whatever it assumes of the count.
  for (int i = 0; i < fault_count && i < kMaxFaults; ++i) {
    if (strcmp(call, faults[i].call) != 0 || ++faults[i].calls_seen != faults[i].nth) continue;
    ++fired;
    if (faults[i].error == kKill) raise(SIGKILL);
    errno = faults[i].error;
    return 1;
  }
  return 0;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// open and open64 are the same call to us: both count as "open".
#define INTERCEPT_OPEN(name)                             \
  int name(const char* path, int flags, ...) {           \
    va_list arguments;                                   \
    va_start(arguments, flags);                          \
    const mode_t mode = mode_argument(flags, arguments); \
    va_end(arguments);                                   \
    if (inject("open", below_root(path))) return -1;     \
    return REAL(name)(path, flags, mode);                \
  }

INTERCEPT_OPEN(open)
INTERCEPT_OPEN(open64)

ssize_t write(int fd, const void* buffer, size_t size) {
  if (inject("write", fd_below_root(fd))) return -1;
  return REAL(write)(fd, buffer, size);
}

int fchmod(int fd, mode_t mode) {
  if (inject("fchmod", fd_below_root(fd))) return -1;
  return REAL(fchmod)(fd, mode);
}

int fsync(int fd) {
  if (inject("fsync", fd_below_root(fd))) return -1;
  return REAL(fsync)(fd);
}

int close(int fd) {
  if (inject("close", fd_below_root(fd))) {
    const int error = errno;
    REAL(close)(fd);  // a failed close still releases the descriptor
    errno = error;
    return -1;
  }
  return REAL(close)(fd);
}

int rename(const char* from, const char* to) {
  if (inject("rename", below_root(from) || below_root(to))) return -1;
  return REAL(rename)(from, to);
}

int link(const char* from, const char* to) {
  if (inject("link", below_root(from) || below_root(to))) return -1;
  return REAL(link)(from, to);
}

char* mkdtemp(char* pattern) {
  if (inject("mkdtemp", below_root(pattern))) return NULL;
  return REAL(mkdtemp)(pattern);
}

int chmod(const char* path, mode_t mode) {
  if (inject("chmod", below_root(path))) return -1;
  return REAL(chmod)(path, mode);
}

int symlink(const char* target, const char* path) {
  if (inject("symlink", below_root(path))) return -1;
  return REAL(symlink)(target, path);
}
