/*
 * Creates a file that must not exist yet, private to its owner, and later sets its final
 * permissions and flushes it to disk.
 */
#include "update/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace nelv::update {

std::expected<FileDescriptor, std::error_code> create_new_file(const std::filesystem::path& path) {
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(last_system_error());
  return file;
}

std::error_code finish_new_file(FileDescriptor file, mode_t permissions) {
  // The mode is set before the flush so that fsync covers it too.
  if (::fchmod(file.get(), permissions) != 0 || ::fsync(file.get()) != 0) {
    return last_system_error();
  }
  if (file.close() != 0) return last_system_error();
  return {};
}

}  // namespace nelv::update
