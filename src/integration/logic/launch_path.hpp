#pragma once
// The program path that the autostart entry launches.

#include <expected>
#include <string>
#include <string_view>

namespace nelv::integration {

// The AppImage file when the program runs from one (`appimage` is the APPIMAGE
// variable, null when unset), since the executable itself lives in a mount
// that disappears with the process; otherwise the executable, as UTF-8 text.
// An empty or non-UTF-8 APPIMAGE cannot name a usable file and is ignored.
std::string choose_launch_path(const char* appimage, std::string_view executable_path);

// The running executable's path, or the OS error.
std::expected<std::string, std::string> running_executable_path();

}  // namespace nelv::integration
