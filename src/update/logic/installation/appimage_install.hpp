#pragma once
// Installing an update by replacing the AppImage file in place.

#include <expected>
#include <filesystem>
#include <span>

#include "update/logic/update_error.hpp"

namespace nelv::update {

// Moves the AppImage into a backup directory on its own file system (the
// first candidate that can take one there), writes the new program under its
// name and drops the backup. Any failure after the move puts the previous
// file back. A gzip package is a tar archive that holds the AppImage;
// anything else is the AppImage itself. Either way the new file gets the
// previous file's permission bits. When no candidate serves, the error names
// each with the reason.
std::expected<void, UpdateError> install_appimage(
    std::span<const unsigned char> package, const std::filesystem::path& appimage,
    std::span<const std::filesystem::path> candidate_dirs);

}  // namespace nelv::update
