/*
 * Locates the bundle marker in an executable's bytes and translates its last three letters to and
 * from a package kind. Both directions read kBundleAttributes, so the table decides which letters
 * count as a kind.
 */
#include "update/bundle_marker.hpp"

#include <algorithm>

namespace nelv::update {
namespace {

// The underscore lets the search find an unstamped marker, which ends in "___".
bool is_letter_slot(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

}  // namespace

BundleKind bundle_kind_from_marker(std::string_view marker) {
  if (marker.size() != kBundleMarkerSize || !marker.starts_with(kBundleMarkerPrefix)) {
    return BundleKind::Unknown;
  }
  // Letters without a table row, "___" among them, end up as Unknown.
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
    // At the end of the bytes substr returns fewer than three characters, hence the size test
    // before the letters are judged.
    if (letters.size() != 3 || !std::ranges::all_of(letters, is_letter_slot)) continue;
    // The first offset is kept, but the search goes on so that duplicates are noticed and the
    // error can give their number.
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

}  // namespace nelv::update
