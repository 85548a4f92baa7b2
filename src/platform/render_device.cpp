/*
 * Looks in a directory for an entry named like "renderD128"; one that cannot be read counts as
 * having none.
 */
#include "platform/render_device.hpp"

#include <system_error>

namespace nelv::platform {

bool has_render_device(const std::filesystem::path& dri_directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_directory, error), end; !error && entry != end;
       entry.increment(error))
    if (entry->path().filename().string().starts_with("renderD")) return true;
  return false;
}

bool machine_has_render_device() {
  // Looked up once per process, so a later change goes unnoticed.
  static const bool present = has_render_device("/dev/dri");
  return present;
}

}  // namespace nelv::platform
