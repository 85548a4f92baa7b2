#include "update/logic/installation/appimage_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/logic/temp_dir.hpp"
#include "update/logic/installation/backup_names.hpp"
#include "update/logic/installation/new_file.hpp"
#include "update/logic/installation/package_format.hpp"
#include "update/logic/installation/tar_appimage.hpp"

namespace nelv::update {
namespace {

std::unexpected<UpdateError> file_system_error(std::string message) {
  return std::unexpected(UpdateError{UpdateErrorKind::FileSystem, std::move(message)});
}
std::unexpected<UpdateError> file_system_error(std::error_code error) {
  return file_system_error(error.message());
}

std::expected<void, UpdateError> write_program(std::span<const unsigned char> package,
                                               const std::filesystem::path& appimage,
                                               mode_t permissions) {
  if (is_gzip_stream(package)) {
    auto unpacked = unpack_appimage_entry(package, appimage, permissions);
    if (!unpacked) return file_system_error(unpacked.error());
    if (!*unpacked) return std::unexpected(UpdateError{UpdateErrorKind::AppImageNotInArchive, {}});
    return {};
  }
  auto file = create_new_file(appimage);
  if (!file) return file_system_error(file.error());
  if (auto error = platform::write_all(file->get(), package)) return file_system_error(error);
  if (auto error = finish_new_file(std::move(*file), permissions)) {
    return file_system_error(error);
  }
  return {};
}

// Moves the program into the backup directory and puts the new one in its
// place: `written`, a file beside it, is renamed there, or without one the
// package is written there. Renames the backup back on failure. Between the
// two steps the path holds no program, which is why this order is only taken
// where the directory takes no new file or the file system cannot link the
// backup; a start after a kill there puts the backup back
// (update_leftovers.hpp).
std::expected<void, UpdateError> replace_through(platform::TempDir& backup_dir,
                                                 std::span<const unsigned char> package,
                                                 const std::filesystem::path& appimage,
                                                 mode_t permissions,
                                                 const std::filesystem::path* written) {
  const std::filesystem::path backup = backup_dir.path() / kBackupProgramName;
  if (std::rename(appimage.c_str(), backup.c_str()) != 0) {
    return file_system_error(platform::last_system_error());
  }
  std::expected<void, UpdateError> placed;
  if (!written) {
    placed = write_program(package, appimage, permissions);
  } else if (std::rename(written->c_str(), appimage.c_str()) != 0) {
    placed = file_system_error(platform::last_system_error());
  }
  if (placed) return {};
  // Renaming back also takes away whatever part of the new file was written.
  if (std::rename(backup.c_str(), appimage.c_str()) != 0) {
    const std::error_code error = platform::last_system_error();
    // The backup is now the only copy of the program: it must survive.
    backup_dir.keep();
    return file_system_error(error);
  }
  return placed;
}

void sync_directory_of(const std::filesystem::path& file) {
  const platform::UniqueFd directory(
      ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
}

// The new program is written to a file beside the old one and, once it is on
// the disk, renamed over it: at every moment the path holds the whole old
// program or the whole new one, even if the process is killed midway. The
// old one is also linked into the backup directory for the time of the
// replacement.
std::expected<void, UpdateError> replace_beside(platform::TempDir& backup_dir,
                                                std::span<const unsigned char> package,
                                                const std::filesystem::path& appimage,
                                                mode_t permissions) {
  // Nothing can be replaced on a read-only file system; moving the program
  // away says why (read-only, or another mount than the backup's).
  if (::access(appimage.parent_path().c_str(), W_OK) != 0 && errno == EROFS) {
    return replace_through(backup_dir, package, appimage, permissions, nullptr);
  }
  // Hidden, and as unique as the backup directory's name.
  std::filesystem::path sibling = appimage;
  sibling.replace_filename(
      sibling_name(appimage.filename().native(), backup_dir.path().filename().native()));
  if (auto written = write_program(package, sibling, permissions); !written) {
    ::unlink(sibling.c_str());
    return written;
  }
  const std::filesystem::path backup = backup_dir.path() / kBackupProgramName;
  if (::link(appimage.c_str(), backup.c_str()) != 0) {
    // A file system without hard links: the backup is made by moving.
    auto replaced = replace_through(backup_dir, package, appimage, permissions, &sibling);
    if (!replaced) ::unlink(sibling.c_str());
    return replaced;
  }
  if (std::rename(sibling.c_str(), appimage.c_str()) != 0) {
    const std::error_code error = platform::last_system_error();
    ::unlink(sibling.c_str());
    return file_system_error(error);
  }
  sync_directory_of(appimage);
  return {};
}

// Why a candidate directory cannot hold the backup.
struct Unusable {
  bool other_file_system;
  std::string reason;
};

// Makes the backup directory in `candidate`: on the AppImage's file system,
// closed to others, and naming the path the program is replaced at, so that
// a start after an interrupted replacement can put it back.
std::expected<platform::TempDir, Unusable> make_backup_dir(const std::filesystem::path& candidate,
                                                           const std::filesystem::path& appimage,
                                                           dev_t device) {
  auto backup_dir = platform::TempDir::create(candidate, kBackupPrefix);
  if (!backup_dir) return std::unexpected(Unusable{false, backup_dir.error().message()});
  struct stat dir {};
  if (::stat(backup_dir->path().c_str(), &dir) != 0) {
    return std::unexpected(Unusable{false, platform::last_system_error().message()});
  }
  if (dir.st_dev != device) {
    return std::unexpected(Unusable{true, "not on the AppImage's file system"});
  }
  const std::filesystem::path origin = backup_dir->path() / kBackupOriginName;
  if (::chmod(backup_dir->path().c_str(), 0700) != 0 ||
      ::symlink(std::filesystem::absolute(appimage).c_str(), origin.c_str()) != 0) {
    return std::unexpected(Unusable{false, platform::last_system_error().message()});
  }
  return std::move(*backup_dir);
}

// The new program runs as the old one did: the user's choice of who may run
// it stays. A file without any permission bits cannot have been run, so it
// gets the mode an installation gives a program.
mode_t installed_permissions(mode_t replaced) {
  const mode_t permissions = replaced & 0777;
  return permissions != 0 ? permissions : 0755;
}

}  // namespace

std::expected<void, UpdateError> install_appimage(
    std::span<const unsigned char> package, const std::filesystem::path& appimage,
    std::span<const std::filesystem::path> candidate_dirs) {
  struct stat program {};
  if (::stat(appimage.c_str(), &program) != 0)
    return file_system_error(platform::last_system_error());

  // A rename moves a file only within its file system, so the backup must be
  // made on the AppImage's. A candidate that cannot take it passes to the
  // next: a read-only /tmp or a cache folder not made yet is no reason to
  // refuse an update the AppImage's own folder can take.
  std::string tried;
  bool only_other_file_systems = true;
  for (const auto& candidate : candidate_dirs) {
    auto backup_dir = make_backup_dir(candidate, appimage, program.st_dev);
    if (backup_dir) {
      return replace_beside(*backup_dir, package, appimage, installed_permissions(program.st_mode));
    }
    tried +=
        (tried.empty() ? "" : ", ") + candidate.string() + " (" + backup_dir.error().reason + ')';
    only_other_file_systems = only_other_file_systems && backup_dir.error().other_file_system;
  }
  if (only_other_file_systems) {
    return std::unexpected(UpdateError{UpdateErrorKind::TempDirOtherDevice, tried});
  }
  return file_system_error("no backup directory can be made for the update in " + tried);
}

}  // namespace nelv::update
