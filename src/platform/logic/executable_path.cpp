#include "platform/logic/executable_path.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace nelv::platform {

std::expected<std::filesystem::path, std::error_code> running_executable_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    // The link may have been cut short; try again with more room.
    path.resize(path.size() * 2);
  }
}

std::expected<std::filesystem::path, std::error_code> program_file(const char* appimage) {
  if (appimage && *appimage) return std::filesystem::path(appimage);
  return running_executable_path();
}

}  // namespace nelv::platform
