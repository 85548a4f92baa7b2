/*
 * Reads a whole regular file into memory, holding it to the limit twice: by its reported size
 * before reading and by the bytes received. A file of exactly max_size bytes still passes. The
 * error's flag is true only for ENOENT, which tells an absent file from a refused one.
 */
#include "platform/logic/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/logic/file_descriptor.hpp"
#include "platform/logic/os_error_text.hpp"

namespace nelv::platform {
namespace {

std::unexpected<BoundedFileError> refused(const std::filesystem::path& path, std::string why) {
  return std::unexpected(BoundedFileError{false, path.native() + ": " + std::move(why)});
}

std::unexpected<BoundedFileError> os_failure(std::string_view what,
                                             const std::filesystem::path& path, int error) {
  return std::unexpected(
      BoundedFileError{error == ENOENT, os_error_text(what, path.native(), error)});
}

}  // namespace

std::expected<std::string, BoundedFileError> read_bounded_file(const std::filesystem::path& path,
                                                               std::size_t max_size) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
  // can turn it down.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return os_failure("cannot open", path, errno);
  struct stat status {};
  // Asks the open descriptor, not the path, so the file inspected is the one read even if the path
  // is replaced meanwhile.
  if (::fstat(fd.get(), &status) != 0) return os_failure("cannot inspect", path, errno);
  if (!S_ISREG(status.st_mode)) return refused(path, "not a regular file");
  const std::string too_large = "larger than " + std::to_string(max_size) + " bytes";
  if (static_cast<std::uint64_t>(status.st_size) > max_size) return refused(path, too_large);
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) return content;
    if (count < 0) {
      // A signal interrupted the call before any data came; reading goes on.
      if (errno == EINTR) continue;
      return os_failure("cannot read", path, errno);
    }
    // A file that grows while it is read is still held to the bound.
    if (content.size() + static_cast<std::size_t>(count) > max_size)
      return refused(path, too_large);
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace nelv::platform
