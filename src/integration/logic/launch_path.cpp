/*
 * Finds the path that starts the program again: the caller's AppImage path when it is usable,
 * otherwise the executable path it passes in.
 */
#include "integration/logic/launch_path.hpp"

#include "platform/logic/executable_path.hpp"
#include "platform/logic/os_error_text.hpp"
#include "platform/logic/utf8.hpp"

namespace nelv::integration {

std::string choose_launch_path(const char* appimage, std::string_view executable_path) {
  if (appimage && *appimage && platform::is_valid_utf8(appimage)) return appimage;
  // A Linux path is plain bytes and may not be UTF-8, so this branch converts where the one above
  // rejects.
  return platform::to_utf8_lossy(executable_path);
}

std::expected<std::string, std::string> running_executable_path() {
  auto path = platform::running_executable_path();
  if (!path)
    return std::unexpected(
        platform::os_error_text("cannot read", "/proc/self/exe", path.error().value()));
  // Unconverted bytes; choose_launch_path turns them into text.
  return path->native();
}

}  // namespace nelv::integration
