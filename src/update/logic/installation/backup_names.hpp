#pragma once
// The names an AppImage replacement gives what it makes, which are also the
// only names the clean-up after an interrupted one removes.

#include <filesystem>
#include <string>
#include <string_view>

namespace nelv::update {

// The backup directory: this prefix and six letters or digits (mkdtemp).
inline constexpr std::string_view kBackupPrefix = "nelv-update-backup-";
// In it, the program being replaced ...
inline constexpr std::string_view kBackupProgramName = "current_app.AppImage";
// ... and a symbolic link to the path it was replaced at, so that a later
// start knows where it belongs.
inline constexpr std::string_view kBackupOriginName = "origin";

// Whether a directory entry's name is that of a backup directory.
bool is_backup_dir_name(std::string_view name);

// The hidden file beside the AppImage that the new program is written to:
// ".<AppImage's name>.<backup directory's name>".
std::string sibling_name(std::string_view appimage_name, std::string_view backup_dir_name);

// Whether a directory entry's name is that of such a file for this AppImage.
bool is_sibling_name(std::string_view name, std::string_view appimage_name);

}  // namespace nelv::update
