/*
 * Silences GLib's output hooks and points the standard streams at /dev/null, keeping duplicates of
 * the originals for later reports and for child programs. Both uses rely on the discarding having
 * run first; a descriptor still at -1 means that no copy was made, and the current stream serves.
 */
#include "platform/diagnostics.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <string>

#include "platform/logic/file_descriptor.hpp"

namespace nelv::platform {
namespace {

int original_stdout = -1;
int original_stderr = -1;

GLogWriterOutput drop_record(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}

void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void drop_print(const gchar*) {}

}  // namespace

void discard_library_output() {
  g_log_set_writer_func(drop_record, nullptr, nullptr);
  g_log_set_default_handler(drop_message, nullptr);
  g_set_print_handler(drop_print);
  g_set_printerr_handler(drop_print);

  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  // Copied before dup2 replaces them. From 3 up, a copy never lands on a standard stream, and
  // close-on-exec keeps it from helper processes.
  original_stdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  original_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  dup2(null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

void report_to_user(std::string_view message) {
  const int fd = original_stderr >= 0 ? original_stderr : STDERR_FILENO;
  std::string line(message);
  line.push_back('\n');
  // Nothing is left to tell about a failure to report the last failure.
  (void)write_all(fd, line);
}

void give_standard_streams(posix_spawn_file_actions_t& actions) {
  // The duplicate made in the child lacks the close-on-exec flag, so it survives the exec.
  if (original_stdout >= 0)
    posix_spawn_file_actions_adddup2(&actions, original_stdout, STDOUT_FILENO);
  if (original_stderr >= 0)
    posix_spawn_file_actions_adddup2(&actions, original_stderr, STDERR_FILENO);
}

}  // namespace nelv::platform
