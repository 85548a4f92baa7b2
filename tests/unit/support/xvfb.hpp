#pragma once
// An Xvfb of the test's own on a display it picks itself (-displayfd), for
// tests that need a real X server.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace nelv::test {

class Xvfb {
 public:
  Xvfb() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    const std::string fd = std::to_string(pipe_fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten",
                          "tcp",  "-noreset",   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) pid_ = -1;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && ::poll(&ready, 1, 20000) == 1 && ::read(pipe_fds[0], &c, 1) == 1 &&
           c != '\n')
      number += c;
    ::close(pipe_fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace nelv::test
