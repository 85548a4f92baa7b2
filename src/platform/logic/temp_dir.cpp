/*
 * Ties a directory on disk to a path: while the path is not empty, this object still has to remove
 * the directory.
 */
#include "platform/logic/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace nelv::platform {

std::expected<TempDir, std::error_code> TempDir::create(const std::filesystem::path& parent,
                                                        std::string_view prefix) {
  // mkdtemp overwrites the six X in place, so the name afterwards holds the real path.
  std::string name = (parent / prefix).string() + "XXXXXX";
  if (!mkdtemp(name.data())) return std::unexpected(std::error_code(errno, std::system_category()));
  return TempDir(std::move(name));
}

// Cleared explicitly: a moved-from path has no promised value, and the old object's destructor
// must find it empty.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir::~TempDir() {
  if (path_.empty()) return;
  // Nothing to report to: the owner has finished with it either way.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace nelv::platform
