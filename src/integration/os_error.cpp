#include "integration/os_error.hpp"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace nelv {

std::string os_error_text(std::string_view what, std::string_view path, int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which need not be in `buffer`.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  std::string text(what);
  text += ' ';
  text += path;
  text += ": ";
  text += message;
  return text;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close() fails, so it is never retried.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace nelv
