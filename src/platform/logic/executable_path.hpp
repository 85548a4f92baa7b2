#pragma once
// The file this process runs, as the kernel names it, and the file that
// starts this program.

#include <expected>
#include <filesystem>
#include <system_error>

namespace nelv::platform {

// Reads /proc/self/exe with as much room as the link needs: an absolute path
// with every symbolic link resolved.
std::expected<std::filesystem::path, std::error_code> running_executable_path();

// The file that starts this program: the AppImage file when it runs from one
// (`appimage` is the APPIMAGE variable, null when unset; an empty one names
// nothing), since the executable itself then lives in a mount that goes away
// with the process; otherwise the running executable.
std::expected<std::filesystem::path, std::error_code> program_file(const char* appimage);

}  // namespace nelv::platform
