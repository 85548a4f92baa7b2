/*
 * Picks the install route from the offer's bundle kind and hands it the package bytes with the
 * places to try for temporary files. install_update reads the environment on each call, has
 * temp_dir_candidates order the directories, and returns the chosen route's result unchanged.
 */
#include "update/installation.hpp"

#include <cstdlib>

#include "shell/core/config.hpp"
#include "update/appimage_install.hpp"
#include "update/package_format.hpp"
#include "update/package_install.hpp"

namespace nelv::update {

std::vector<std::filesystem::path> temp_dir_candidates(const char* tmpdir,
                                                       const char* xdg_cache_home,
                                                       const std::filesystem::path& home,
                                                       const std::filesystem::path& executable) {
  std::vector<std::filesystem::path> candidates;
  candidates.emplace_back(tmpdir && *tmpdir ? tmpdir : "/tmp");
  if (xdg_cache_home && std::filesystem::path(xdg_cache_home).is_absolute()) {
    candidates.emplace_back(xdg_cache_home);
  } else if (!home.empty()) {
    candidates.push_back(home / ".cache");
  }
  // Added without a condition, so the list still has two entries when no cache directory is known.
  candidates.push_back(executable.parent_path());
  return candidates;
}

std::expected<void, UpdateError> install_update(const UpdateOffer& offer,
                                                std::span<const unsigned char> package) {
  const auto candidates = temp_dir_candidates(std::getenv("TMPDIR"), std::getenv("XDG_CACHE_HOME"),
                                              shell::core::home_directory(), offer.executable_path);
  if (const auto tool = package_tool(offer.bundle_kind)) {
    // Checked before install_package, so that bytes of another format end here as
    // WrongPackageFormat.
    if (!tool->accepts(package)) {
      return std::unexpected(UpdateError{UpdateErrorKind::WrongPackageFormat, {}});
    }
    return install_package(*tool, package, candidates);
  }
  return install_appimage(package, offer.executable_path, candidates);
}

}  // namespace nelv::update
