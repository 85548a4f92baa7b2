#include "platform/logic/file_descriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace nelv::platform {

std::error_code UniqueFd::close() {
  if (fd_ < 0) return {};
  // Linux releases the descriptor even when close() fails, so it is never retried.
  return ::close(std::exchange(fd_, -1)) == 0 ? std::error_code{} : last_system_error();
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::error_code last_system_error() { return {errno, std::system_category()}; }

std::error_code write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code write_all(int fd, std::string_view text) {
  return write_all(fd, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

}  // namespace nelv::platform
