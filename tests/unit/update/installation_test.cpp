/*
 * Checks the order of directories in which an update may be prepared: the temporary directory, the
 * user's cache, then the directory of the program itself.
 */
#include "update/installation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nelv::update {
namespace {

TEST(InstallPaths, CandidateDirectoriesInOrder) {
  using Paths = std::vector<std::filesystem::path>;
  const std::filesystem::path exe = "/opt/NelvMusic/NelvMusic.AppImage";
  struct Case {
    const char* tmpdir;
    const char* xdg_cache_home;
    const char* home;
    Paths expected;
  };
  // An empty TMPDIR counts as unset. A relative XDG_CACHE_HOME is ignored in favour of .cache
  // under the home directory, and without a home the cache entry is left out altogether.
  for (const Case& c : std::vector<Case>{
           {nullptr, nullptr, "/home/u", {"/tmp", "/home/u/.cache", "/opt/NelvMusic"}},
           {"/var/tmp/u", "/srv/cache", "/home/u", {"/var/tmp/u", "/srv/cache", "/opt/NelvMusic"}},
           {"", "relative/cache", "/home/u", {"/tmp", "/home/u/.cache", "/opt/NelvMusic"}},
           {nullptr, "relative/cache", "", {"/tmp", "/opt/NelvMusic"}},
           {nullptr, nullptr, "", {"/tmp", "/opt/NelvMusic"}},
       }) {
    EXPECT_EQ(temp_dir_candidates(c.tmpdir, c.xdg_cache_home, c.home, exe), c.expected)
        << (c.tmpdir ? c.tmpdir : "(unset)") << ' ' << (c.xdg_cache_home ? c.xdg_cache_home : "");
  }
}

}  // namespace
}  // namespace nelv::update
