/*
 * Records a package kind by changing three bytes of an executable in place. The file is read whole
 * through one descriptor, the marker is found in that copy, and the letters go back through the
 * same descriptor at the offset found. Nothing is written until the kind, the open, the read and
 * the search have all succeeded.
 */
#include "update/bundle_stamp.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_descriptor.hpp"
#include "update/bundle_marker.hpp"

namespace nelv::update {
namespace {

std::string system_error(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + ' ' + path.string() + ": " + std::strerror(errno);
}

std::expected<std::vector<char>, std::string> read_all(int fd, const std::filesystem::path& path) {
  std::vector<char> bytes;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error("cannot read", path));
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

}  // namespace

std::expected<void, std::string> stamp_bundle_file(const std::filesystem::path& executable,
                                                   BundleKind kind) {
  const auto letters = marker_letters(kind);
  if (!letters) return std::unexpected("only deb, rpm and AppImage kinds can be stamped");

  platform::UniqueFd fd(::open(executable.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error("cannot open", executable));
  auto bytes = read_all(fd.get(), executable);
  if (!bytes) return std::unexpected(bytes.error());
  auto at = find_bundle_marker(*bytes);
  if (!at) return std::unexpected(executable.string() + ": " + at.error());

  // A marker at offset 4096 puts the letters at 4096 + 24 = 4120, so bytes 4120 to 4122 are
  // replaced.
  const off_t letters_at = static_cast<off_t>(*at + kBundleMarkerPrefix.size());
  ssize_t written;
  do {
    written = ::pwrite(fd.get(), letters->data(), letters->size(), letters_at);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::unexpected(system_error("cannot write", executable));
  // A partial write is reported, not resumed; some of the letters may already have changed by
  // then.
  if (static_cast<std::size_t>(written) != letters->size()) {
    return std::unexpected("cannot write " + executable.string() + ": short write");
  }
  // Closing can be the first place a delayed write error shows, so success waits for it.
  if (fd.close()) return std::unexpected(system_error("cannot write", executable));
  return {};
}

}  // namespace nelv::update
