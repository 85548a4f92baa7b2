#pragma once
// The file this process runs, as the kernel names it.

#include <expected>
#include <filesystem>
#include <system_error>

namespace nelv::platform {

// Reads /proc/self/exe with as much room as the link needs: an absolute path
// with every symbolic link resolved.
std::expected<std::filesystem::path, std::error_code> running_executable_path();

}  // namespace nelv::platform
