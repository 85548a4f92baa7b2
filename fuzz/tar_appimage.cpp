// The tar walk of a gzip package: whatever the archive holds, at most the one
// destination file is written, as a regular file without set-id bits, and
// only when an AppImage entry was found. The harness works in a directory of
// its own, so that a write anywhere the archive names would be seen there.

#include "update/logic/installation/tar_appimage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <span>

#include "check.hpp"

using namespace nelv;
using namespace nelv::update;
namespace fs = std::filesystem;

namespace {

const fs::path& work_directory() {
  static const fs::path directory = [] {
    std::string pattern = (fs::temp_directory_path() / "nelv-fuzz-tar-XXXXXX").string();
    fuzz::check(mkdtemp(pattern.data()) != nullptr, "a work directory can be made");
    fuzz::check(chdir(pattern.c_str()) == 0, "the work directory can be entered");
    return fs::path(pattern);
  }();
  return directory;
}

std::size_t entries_in(const fs::path& directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
  return count;
}

}  // namespace

// The replaced program's mode, whatever the archive's entries say.
constexpr mode_t kMode = 0750;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& directory = work_directory();
  const fs::path destination = directory / "NelvMusic.AppImage";
  const auto found =
      unpack_appimage_entry(std::span<const unsigned char>(data, size), destination, kMode);

  struct stat status {};
  const bool written = ::lstat(destination.c_str(), &status) == 0;
  if (found && *found) {
    fuzz::check(written && S_ISREG(status.st_mode), "a found entry is written as a regular file");
    fuzz::check((status.st_mode & 07777) == kMode, "the written file has the mode given");
  } else if (found) {
    fuzz::check(!written, "nothing is written when no entry is found");
  } else {
    fuzz::check(!found.error().empty(), "a failed unpacking says why");
  }
  fuzz::check(entries_in(directory) == (written ? 1u : 0u),
              "nothing but the destination is written");
  fs::remove(destination);
  return 0;
}
