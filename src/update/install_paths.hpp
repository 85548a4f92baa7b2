#pragma once
// Where an installation may put its temporary directories.

#include <filesystem>
#include <vector>

namespace nelv::update {

// In the order they are tried: the system's temporary directory (TMPDIR or
// /tmp), the user's cache directory (XDG_CACHE_HOME when absolute, else
// <home>/.cache; left out when neither is known), and the directory that holds
// the executable. Null or empty arguments stand for unset values.
std::vector<std::filesystem::path> temp_dir_candidates(const char* tmpdir,
                                                       const char* xdg_cache_home,
                                                       const std::filesystem::path& home,
                                                       const std::filesystem::path& executable);

}  // namespace nelv::update
