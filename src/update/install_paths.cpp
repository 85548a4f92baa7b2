/*
 * Builds the ordered list of directories from the values passed in, without reading the
 * environment or checking that a directory exists.
 */
#include "update/install_paths.hpp"

namespace nelv::update {

std::vector<std::filesystem::path> temp_dir_candidates(const char* tmpdir,
                                                       const char* xdg_cache_home,
                                                       const std::filesystem::path& home,
                                                       const std::filesystem::path& executable) {
  std::vector<std::filesystem::path> candidates;
  candidates.emplace_back(tmpdir && *tmpdir ? tmpdir : "/tmp");
  // A relative XDG_CACHE_HOME counts as unset: "cache" with home /home/u gives /home/u/.cache, as
  // null would.
  if (xdg_cache_home && std::filesystem::path(xdg_cache_home).is_absolute()) {
    candidates.emplace_back(xdg_cache_home);
  } else if (!home.empty()) {
    candidates.push_back(home / ".cache");
  }
  candidates.push_back(executable.parent_path());
  return candidates;
}

}  // namespace nelv::update
