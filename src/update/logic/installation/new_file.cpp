#include "update/logic/installation/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nelv::update {

std::expected<platform::UniqueFd, std::error_code> create_new_file(
    const std::filesystem::path& path) {
  platform::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(platform::last_system_error());
  return file;
}

std::error_code finish_new_file(platform::UniqueFd file, mode_t permissions) {
  if (::fchmod(file.get(), permissions) != 0 || ::fsync(file.get()) != 0) {
    return platform::last_system_error();
  }
  if (auto error = file.close()) return error;
  return {};
}

}  // namespace nelv::update
