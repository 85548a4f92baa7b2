#include "update/logic/installation/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>

extern char** environ;

namespace nelv::update {
namespace {

enum class Stream { inherit, null, pipe };

// How often a password reader is looked at while it has said nothing.
constexpr int kWatchIntervalMs = 20;

struct Streams {
  Stream input = Stream::inherit;
  Stream output = Stream::inherit;
  Stream errors = Stream::inherit;
};

struct Child {
  pid_t pid = -1;
  platform::UniqueFd input;   // our end of its standard input, when piped
  platform::UniqueFd output;  // our end of its standard output, when piped
  platform::UniqueFd errors;  // our end of its error output, when piped
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

std::error_code error_of(int code) { return {code, std::system_category()}; }

// Connects the child's descriptor `target` as `how` says; a pipe's other end
// is kept in `ours`.
std::error_code connect(SpawnActions& actions, int target, Stream how, bool child_reads,
                        platform::UniqueFd& ours, platform::UniqueFd& theirs) {
  switch (how) {
    case Stream::inherit:
      return {};
    case Stream::null:
      return error_of(posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null",
                                                       child_reads ? O_RDONLY : O_WRONLY, 0));
    case Stream::pipe:
      break;
  }
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return platform::last_system_error();
  platform::UniqueFd read_end(ends[0]);
  platform::UniqueFd write_end(ends[1]);
  ours = std::move(child_reads ? write_end : read_end);
  theirs = std::move(child_reads ? read_end : write_end);
  return error_of(posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), target));
}

std::expected<Child, std::error_code> spawn(const std::vector<std::string>& argv,
                                            const Streams& streams) {
  SpawnActions actions;
  Child child;
  platform::UniqueFd child_input, child_output;
  if (auto error = connect(actions, STDIN_FILENO, streams.input, true, child.input, child_input))
    return std::unexpected(error);
  if (auto error =
          connect(actions, STDOUT_FILENO, streams.output, false, child.output, child_output))
    return std::unexpected(error);
  platform::UniqueFd child_errors;
  if (auto error =
          connect(actions, STDERR_FILENO, streams.errors, false, child.errors, child_errors))
    return std::unexpected(error);
  // A privileged tool gets nothing of ours beyond the three standard streams.
  if (int code = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1))
    return std::unexpected(error_of(code));

  // The child starts with no blocked signals and default signal handling,
  // whatever this thread had set for itself.
  SpawnAttributes attributes;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (int code =
          posix_spawnp(&child.pid, args[0], actions.get(), attributes.get(), args.data(), environ))
    return std::unexpected(error_of(code));
  return child;
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::expected<bool, std::error_code> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(platform::last_system_error());
  }
  return succeeded(status);
}

// Whether `pid` has started a process of its own (a kernel without the
// children list answers no).
bool has_children(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  char first;
  return static_cast<bool>(children >> first);
}

std::error_code read_all(int fd, SecretBytes& into) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t read = ::read(fd, chunk.data(), chunk.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      sodium_memzero(chunk.data(), chunk.size());
      return platform::last_system_error();
    }
    if (read == 0) break;
    into.append({chunk.data(), static_cast<std::size_t>(read)});
  }
  sodium_memzero(chunk.data(), chunk.size());
  return {};
}

// A reader that went away makes the write fail with EPIPE instead of ending
// the whole program with SIGPIPE: the signal is held back on this thread and
// a pending one is taken off before the thread's mask is restored.
std::error_code write_without_sigpipe(int fd, std::span<const unsigned char> bytes) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const std::error_code error = platform::write_all(fd, bytes);
  if (error == std::errc::broken_pipe) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace

std::expected<bool, std::error_code> run_inheriting(const std::vector<std::string>& argv) {
  auto child = spawn(argv, {});
  if (!child) return std::unexpected(child.error());
  return wait_for(child->pid);
}

std::expected<std::optional<SecretBytes>, std::error_code> run_for_output(
    const std::vector<std::string>& argv) {
  auto child = spawn(argv, {Stream::null, Stream::pipe, Stream::null});
  if (!child) return std::unexpected(child.error());
  SecretBytes output;
  const std::error_code read_error = read_all(child->output.get(), output);
  child->output = platform::UniqueFd();
  auto succeeded = wait_for(child->pid);
  if (read_error) return std::unexpected(read_error);
  if (!succeeded) return std::unexpected(succeeded.error());
  if (!*succeeded) return std::nullopt;
  return output;
}

std::expected<bool, std::error_code> run_with_password(const std::vector<std::string>& argv,
                                                       const SecretBytes& password) {
  auto child = spawn(argv, {Stream::pipe, Stream::null, Stream::pipe});
  if (!child) return std::unexpected(child.error());
  std::error_code input_error;
  // Ends the input once, with or without the password before it.
  auto end_input = [&](bool with_password) {
    if (!child->input) return;
    if (with_password) input_error = write_without_sigpipe(child->input.get(), password.bytes());
    if (auto error = child->input.close(); error && !input_error) input_error = error;
  };
  std::optional<int> status;
  std::array<char, 512> discarded{};
  while (!status) {
    if (child->errors) {
      pollfd watch{.fd = child->errors.get(), .events = POLLIN, .revents = 0};
      const int ready = ::poll(&watch, 1, kWatchIntervalMs);
      if (ready > 0) {
        const ssize_t count = ::read(child->errors.get(), discarded.data(), discarded.size());
        // Its first words before it runs anything are the prompt (or the
        // lecture before it): it is about to read.
        if (count > 0) end_input(!has_children(child->pid));
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
          end_input(false);
          child->errors = platform::UniqueFd();
        }
      } else if (ready < 0 && errno != EINTR) {
        child->errors = platform::UniqueFd();
      }
    } else {
      ::usleep(kWatchIntervalMs * 1000);
    }
    // Authenticated without a prompt (cached credentials, or no password
    // needed): the command runs and must not find the password.
    if (child->input && has_children(child->pid)) end_input(false);
    int code = 0;
    const pid_t reaped = ::waitpid(child->pid, &code, WNOHANG);
    if (reaped == child->pid) {
      status = code;
    } else if (reaped < 0 && errno != EINTR) {
      return std::unexpected(platform::last_system_error());
    }
  }
  end_input(false);
  if (input_error) return std::unexpected(input_error);
  return succeeded(*status);
}

}  // namespace nelv::update
