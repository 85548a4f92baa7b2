/*
 * Replaces an installed AppImage with a downloaded package, keeping the old program until the new
 * one is written. The install looks for a candidate directory on the AppImage's own file system,
 * renames the program into a temporary directory there, then writes the package at the freed path.
 * If writing fails, the backup is renamed back, so the caller gets an error with the old program
 * in place again.
 */
#include "update/appimage_install.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "platform/temp_dir.hpp"
#include "update/new_file.hpp"
#include "update/package_format.hpp"
#include "update/tar_appimage.hpp"

namespace nelv::update {
namespace {

constexpr std::string_view kBackupPrefix = "nelv-update-backup-";
constexpr std::string_view kBackupName = "current_app.AppImage";

std::unexpected<UpdateError> file_system_error(std::string message) {
  return std::unexpected(UpdateError{UpdateErrorKind::FileSystem, std::move(message)});
}
std::unexpected<UpdateError> file_system_error(std::error_code error) {
  return file_system_error(error.message());
}

// Expects `appimage` to be free, since replace_through has just renamed the old file away. May
// leave a partial file on failure; undoing that is the caller's part.
std::expected<void, UpdateError> write_program(std::span<const unsigned char> package,
                                               const std::filesystem::path& appimage,
                                               mode_t previous_permissions) {
  // The package's bytes decide its form, not a file name: a gzip stream is an archive to unpack,
  // anything else is written as the program itself.
  if (is_gzip_stream(package)) {
    auto unpacked = unpack_appimage_entry(package, appimage);
    if (!unpacked) return file_system_error(unpacked.error());
    // The archive was read without an error but held no AppImage entry, which has its own error
    // kind.
    if (!*unpacked) return std::unexpected(UpdateError{UpdateErrorKind::AppImageNotInArchive, {}});
    return {};
  }
  auto file = create_new_file(appimage);
  if (!file) return file_system_error(file.error());
  if (auto error = platform::write_all(file->get(), package)) return file_system_error(error);
  if (auto error = finish_new_file(std::move(*file), previous_permissions)) {
    return file_system_error(error);
  }
  return {};
}

std::expected<void, UpdateError> replace_through(platform::TempDir& backup_dir,
                                                 std::span<const unsigned char> package,
                                                 const std::filesystem::path& appimage,
                                                 mode_t permissions) {
  const std::filesystem::path backup = backup_dir.path() / kBackupName;
  if (std::rename(appimage.c_str(), backup.c_str()) != 0) {
    return file_system_error(platform::last_system_error());
  }
  auto written = write_program(package, appimage, permissions);
  if (written) return {};
  // Renaming back also takes away whatever part of the new file was written.
  if (std::rename(backup.c_str(), appimage.c_str()) != 0) {
    // Read before keep() runs, since a later system call could overwrite errno. This error is
    // returned in place of the one from writing.
    const std::error_code error = platform::last_system_error();
    // The backup is now the only copy of the program: it must survive.
    backup_dir.keep();
    return file_system_error(error);
  }
  // The old program is back, but the install still failed: `written` carries the reason.
  return written;
}

}  // namespace

std::expected<void, UpdateError> install_appimage(
    std::span<const unsigned char> package, const std::filesystem::path& appimage,
    std::span<const std::filesystem::path> candidate_dirs) {
  struct stat program;
  if (::stat(appimage.c_str(), &program) != 0)
    return file_system_error(platform::last_system_error());

  // A rename moves a file only within its file system, so the backup must be
  // made on the AppImage's.
  for (const auto& candidate : candidate_dirs) {
    auto backup_dir = platform::TempDir::create(candidate, kBackupPrefix);
    if (!backup_dir) return file_system_error(backup_dir.error());
    struct stat dir;
    if (::stat(backup_dir->path().c_str(), &dir) != 0) {
      return file_system_error(platform::last_system_error());
    }
    // Only a device mismatch moves on to the next candidate; failing to create or stat a directory
    // ends the install. Nothing has been moved yet at this point.
    if (dir.st_dev != program.st_dev) continue;
    if (::chmod(backup_dir->path().c_str(), 0700) != 0) {
      return file_system_error(platform::last_system_error());
    }
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // 0100755 becomes 0755.
    return replace_through(*backup_dir, package, appimage, program.st_mode & 07777);
  }
  // Reached when the candidate list is empty or each directory is on another device; the AppImage
  // is untouched.
  return std::unexpected(UpdateError{UpdateErrorKind::TempDirOtherDevice, {}});
}

}  // namespace nelv::update
