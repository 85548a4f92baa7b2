#include "guardian.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static void detach(void) {
  // Hold nothing of the user's: no working directory on a disk they may want
  // to unmount, no terminal or pipe a caller waits on to close.
  if (chdir("/") != 0) _exit(1);
  int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(1);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  if (null > 2) close(null);
  const int ignored[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
  for (unsigned i = 0; i < sizeof ignored / sizeof *ignored; ++i) signal(ignored[i], SIG_IGN);
}

int start_guardian(guardian_work work, void* data) {
  // Opened here, on this process, so no other process that later reuses the
  // ID can be mistaken for it.
  int ended = (int)syscall(SYS_pidfd_open, getpid(), 0);
  if (ended < 0) return -1;
  pid_t middle = fork();
  if (middle < 0) {
    int error = errno;
    close(ended);
    errno = error;
    return -1;
  }
  if (middle == 0) {
    // The guardian is the middle process's child, so that it is nobody's
    // child here: the program never sees it among its own children.
    if (setsid() < 0) _exit(1);
    pid_t guardian = fork();
    if (guardian != 0) _exit(guardian < 0 ? 1 : 0);
    detach();
    work(ended, data);
    _exit(0);
  }
  close(ended);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = EAGAIN;
    return -1;
  }
  return 0;
}
