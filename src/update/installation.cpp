/*
 * Picks between two ways of installing by whether package_tool gives a tool for the bundle kind:
 * hand the package to that tool, or replace the executable file. Installing and the later clearing
 * build their temporary directory list from the same environment lookup, so the clearing searches
 * where a replacement could have put its files.
 */
#include "update/installation.hpp"

#include <cstdlib>

#include "core/config.hpp"
#include "update/logic/installation/appimage_install.hpp"
#include "update/logic/installation/leftovers.hpp"
#include "update/logic/installation/package_format.hpp"
#include "update/logic/installation/package_install.hpp"

namespace nelv::update {

std::vector<std::filesystem::path> temp_dir_candidates(const char* tmpdir,
                                                       const char* xdg_cache_home,
                                                       const std::filesystem::path& home,
                                                       const std::filesystem::path& executable) {
  std::vector<std::filesystem::path> candidates;
  candidates.emplace_back(tmpdir && *tmpdir ? tmpdir : "/tmp");
  // A relative or empty XDG_CACHE_HOME counts as unset: with "cache" and the home /home/u, the
  // candidate becomes /home/u/.cache.
  if (xdg_cache_home && std::filesystem::path(xdg_cache_home).is_absolute()) {
    candidates.emplace_back(xdg_cache_home);
  } else if (!home.empty()) {
    candidates.push_back(home / ".cache");
  }
  candidates.push_back(executable.parent_path());
  return candidates;
}

namespace {

std::vector<std::filesystem::path> candidates_from_environment(
    const std::filesystem::path& executable) {
  return temp_dir_candidates(std::getenv("TMPDIR"), std::getenv("XDG_CACHE_HOME"),
                             core::home_directory(), executable);
}

}  // namespace

std::expected<void, UpdateError> install_update(const UpdateOffer& offer,
                                                std::span<const unsigned char> package) {
  const auto candidates = candidates_from_environment(offer.executable_path);
  if (const auto tool = package_tool(offer.bundle_kind)) {
    // The format is checked before install_package gets the bytes, so a mismatch ends here with
    // WrongPackageFormat.
    if (!tool->accepts(package)) {
      return std::unexpected(UpdateError{UpdateErrorKind::WrongPackageFormat, {}});
    }
    return install_package(*tool, package, candidates);
  }
  return install_appimage(package, offer.executable_path, candidates);
}

void clear_interrupted_installation(BundleKind kind, const std::filesystem::path& executable) {
  // Kinds with a package tool do not take the replacement route in install_update, so there is
  // nothing of it to clear.
  if (package_tool(kind)) return;
  clear_update_leftovers(executable, candidates_from_environment(executable), process_start_time());
}

}  // namespace nelv::update
