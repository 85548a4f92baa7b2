/*
 * Settles the path the program is launched by: a usable AppImage path wins over the executable's
 * own.
 */
#include "integration/launch_path.hpp"

#include <errno.h>
#include <unistd.h>

#include "integration/os_error.hpp"
#include "shell/core/utf8.hpp"

namespace nelv {

std::string choose_launch_path(const char* appimage, std::string_view executable_path) {
  if (appimage && *appimage && is_valid_utf8(appimage)) return appimage;
  return to_utf8_lossy(executable_path);
}

std::expected<std::string, std::string> running_executable_path() {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(kSelf, path.data(), path.size());
    if (length < 0) return std::unexpected(os_error_text("cannot read", kSelf, errno));
    // readlink adds no terminator and does not report a cut, so a length equal to the buffer's is
    // doubtful: 256 of 256 bytes means another try with 512.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    // The link may have been cut short; try again with more room.
    path.resize(path.size() * 2);
  }
}

}  // namespace nelv
