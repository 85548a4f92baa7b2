/*
 * Saves a file in two steps, the folder first and then the atomic replacement, stopping at the
 * first failure.
 */
#include "integration/logic/config_file.hpp"

#include <system_error>

#include "integration/logic/atomic_file.hpp"
#include "platform/logic/os_error_text.hpp"

namespace nelv::integration {

std::expected<void, std::string> save_config_file(const std::filesystem::path& directory,
                                                  std::string_view name, std::string_view content) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    return std::unexpected(
        platform::os_error_text("cannot create", directory.native(), error.value()));
  }
  // An absolute `name` would replace `directory` in this join, so pass a relative one.
  return write_file_atomically(directory / name, content);
}

}  // namespace nelv::integration
