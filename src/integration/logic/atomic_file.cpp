#include "integration/logic/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/logic/file_descriptor.hpp"
#include "platform/logic/os_error_text.hpp"

namespace nelv::integration {
namespace {

struct TempFile {
  std::filesystem::path path;  // empty while the file has no name
  platform::UniqueFd fd;
};

std::filesystem::path random_sibling(const std::filesystem::path& path) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<unsigned> digit(0, 35);
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix = ".tmp-";
  for (int i = 0; i < 8; ++i) suffix += kDigits[digit(random)];
  std::filesystem::path candidate = path;
  candidate += suffix;
  return candidate;
}

// Tries names beside `path` until `make` creates one; gives the name made or
// the error of the last try.
template <typename Make>
std::expected<std::filesystem::path, int> create_sibling(const std::filesystem::path& path,
                                                         Make make) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::filesystem::path candidate = random_sibling(path);
    error = make(candidate);
    if (error == 0) return candidate;
  }
  return std::unexpected(error);
}

// An unnamed file in the target's directory, so that a process killed while
// writing leaves nothing behind; it gets a name only once it is whole. Where
// the file system has no unnamed files, a named one is made at once. Either
// way the umask decides the mode, as for the file being replaced (mkstemp
// would force 0600).
std::expected<TempFile, std::string> create_temp_beside(const std::filesystem::path& path) {
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  const int unnamed = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) return TempFile{{}, platform::UniqueFd(unnamed)};

  platform::UniqueFd fd;
  auto named = create_sibling(path, [&fd](const std::filesystem::path& candidate) {
    fd = platform::UniqueFd(
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd ? 0 : errno;
  });
  if (!named) {
    return std::unexpected(platform::os_error_text("cannot create a temporary file beside",
                                                   path.native(), named.error()));
  }
  return TempFile{std::move(*named), std::move(fd)};
}

// Links an unnamed file into the directory under a fresh name beside `path`.
int name_temp(TempFile& temp, const std::filesystem::path& path) {
  if (!temp.path.empty()) return 0;
  const std::string self = "/proc/self/fd/" + std::to_string(temp.fd.get());
  auto named = create_sibling(path, [&self](const std::filesystem::path& candidate) {
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
  });
  if (!named) return named.error();
  temp.path = std::move(*named);
  return 0;
}

// Makes the rename itself durable. The new content is already in place when
// this runs, so a failure here is not worth reporting.
void sync_directory(const std::filesystem::path& directory) {
  platform::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  auto temp = create_temp_beside(path);
  if (!temp) return std::unexpected(std::move(temp.error()));

  // An unnamed file is reported under the name it is written for.
  auto temp_name = [&] {
    return temp->path.empty() ? path.native() + " (new)" : temp->path.native();
  };
  auto fail = [&](const std::string& what, std::string_view name, int error) {
    temp->fd.close();
    if (!temp->path.empty()) ::unlink(temp->path.c_str());
    return std::unexpected(platform::os_error_text(what, name, error));
  };
  if (const auto error = platform::write_all(temp->fd.get(), content)) {
    return fail("cannot write", temp_name(), error.value());
  }
  if (::fsync(temp->fd.get()) != 0) return fail("cannot flush", temp_name(), errno);
  if (const int error = name_temp(*temp, path)) {
    return fail("cannot give a name to", temp_name(), error);
  }
  if (const auto error = temp->fd.close()) return fail("cannot close", temp_name(), error.value());
  if (::rename(temp->path.c_str(), path.c_str()) != 0) {
    return fail("cannot rename " + temp_name() + " over", path.native(), errno);
  }
  std::filesystem::path directory = path.parent_path();
  sync_directory(directory.empty() ? "." : directory);
  return {};
}

}  // namespace nelv::integration
