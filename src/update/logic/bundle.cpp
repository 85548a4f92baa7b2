#include "update/logic/bundle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/logic/file_descriptor.hpp"
#include "platform/logic/os_error_text.hpp"

namespace nelv::update {
namespace {

bool is_letter_slot(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

constexpr std::array<char, kBundleMarkerSize> unstamped_marker() {
  std::array<char, kBundleMarkerSize> marker{};
  std::ranges::copy(kBundleMarkerPrefix, marker.begin());
  std::ranges::copy(kUnstampedLetters, marker.begin() + kBundleMarkerPrefix.size());
  return marker;
}

// Kept in the file even if nothing seemed to read it, so that the packaging
// step always finds it. Not const: the debugging information would otherwise
// record its value, and the packaging step would find a second copy.
[[gnu::used]] constinit std::array<char, kBundleMarkerSize> kMarker = unstamped_marker();

std::string system_error(std::string_view what, const std::filesystem::path& path) {
  return platform::os_error_text(what, path.native(), errno);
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

BundleKind bundle_kind_from_marker(std::string_view marker) {
  if (marker.size() != kBundleMarkerSize || !marker.starts_with(kBundleMarkerPrefix)) {
    return BundleKind::Unknown;
  }
  return bundle_kind_from_letters(marker.substr(kBundleMarkerPrefix.size()))
      .value_or(BundleKind::Unknown);
}

std::optional<std::string_view> marker_letters(BundleKind kind) {
  const auto* attributes = bundle_attributes(kind);
  if (!attributes) return std::nullopt;
  return attributes->marker_letters;
}

std::optional<BundleKind> bundle_kind_from_letters(std::string_view letters) {
  for (const auto& attributes : kBundleAttributes) {
    if (attributes.marker_letters == letters) return attributes.kind;
  }
  return std::nullopt;
}

std::expected<std::size_t, std::string> find_bundle_marker(std::span<const char> bytes) {
  const std::string_view text(bytes.data(), bytes.size());
  std::optional<std::size_t> found;
  std::size_t count = 0;
  for (std::size_t at = text.find(kBundleMarkerPrefix); at != std::string_view::npos;
       at = text.find(kBundleMarkerPrefix, at + 1)) {
    // The prefix alone also occurs where the program compares against it; only
    // a prefix followed by three letter slots is the marker itself.
    const std::string_view letters = text.substr(at + kBundleMarkerPrefix.size(), 3);
    if (letters.size() != 3 || !std::ranges::all_of(letters, is_letter_slot)) continue;
    if (!found) found = at;
    ++count;
  }
  if (count == 0) return std::unexpected("no bundle marker found");
  if (count > 1) {
    return std::unexpected("the bundle marker occurs " + std::to_string(count) +
                           " times, expected once");
  }
  return *found;
}

BundleKind running_bundle_kind() {
  const char* marker = kMarker.data();
  // The letters are changed in the file after linking, so the compiler must
  // not fold the comparison with what it saw at build time.
  asm volatile("" : "+r"(marker));
  return bundle_kind_from_marker({marker, kMarker.size()});
}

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

  const off_t letters_at = static_cast<off_t>(*at + kBundleMarkerPrefix.size());
  ssize_t written;
  do {
    written = ::pwrite(fd.get(), letters->data(), letters->size(), letters_at);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::unexpected(system_error("cannot write", executable));
  if (static_cast<std::size_t>(written) != letters->size()) {
    return std::unexpected("cannot write " + executable.string() + ": short write");
  }
  if (fd.close()) return std::unexpected(system_error("cannot write", executable));
  return {};
}

}  // namespace nelv::update
