#include "integration/atomic_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <random>

#include "integration/os_error.hpp"

namespace nelv {
namespace {

struct TempFile {
  std::filesystem::path path;
  UniqueFd fd;
};

// mkstemp would create the file with mode 0600; opening a name of our own
// with O_EXCL lets the umask decide, as for the file being replaced.
std::expected<TempFile, std::string> create_temp_beside(const std::filesystem::path& path) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string suffix = ".tmp-";
    for (int i = 0; i < 8; ++i) suffix += kDigits[digit(random)];
    std::filesystem::path candidate = path;
    candidate += suffix;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile{std::move(candidate), UniqueFd(fd)};
    error = errno;
  }
  return std::unexpected(
      os_error_text("cannot create a temporary file beside", path.native(), error));
}

// Makes the rename itself durable. The new content is already in place when
// this runs, so a failure here is not worth reporting.
void sync_directory(const std::filesystem::path& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  auto temp = create_temp_beside(path);
  if (!temp) return std::unexpected(std::move(temp.error()));

  const std::string& temp_name = temp->path.native();
  auto fail = [&](const std::string& what, std::string_view name, int error) {
    temp->fd.close();
    ::unlink(temp->path.c_str());
    return std::unexpected(os_error_text(what, name, error));
  };
  if (const int error = write_all(temp->fd.get(), content)) {
    return fail("cannot write", temp_name, error);
  }
  if (::fsync(temp->fd.get()) != 0) return fail("cannot flush", temp_name, errno);
  if (const int error = temp->fd.close()) return fail("cannot close", temp_name, error);
  if (::rename(temp->path.c_str(), path.c_str()) != 0) {
    return fail("cannot rename " + temp_name + " over", path.native(), errno);
  }
  std::filesystem::path directory = path.parent_path();
  sync_directory(directory.empty() ? "." : directory);
  return {};
}

}  // namespace nelv
