#pragma once
// The bundle marker: a 27-byte ASCII string in the executable whose last three
// letters the packaging step overwrites to record the package kind.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/bundle_kind.hpp"

namespace nelv::update {

inline constexpr std::string_view kBundleMarkerPrefix = "__NELV_BUNDLE_MARKER_v1:";
inline constexpr std::size_t kBundleMarkerSize = 27;
static_assert(kBundleMarkerPrefix.size() == 24);
// What an executable that no packaging step has touched carries.
inline constexpr std::string_view kUnstampedLetters = "___";

// Reads a marker's content; anything that is not exactly the prefix followed
// by DEB, RPM or APP is Unknown.
BundleKind bundle_kind_from_marker(std::string_view marker);

// The three letters that stand for a packaged kind; none for Unknown.
std::optional<std::string_view> marker_letters(BundleKind kind);
std::optional<BundleKind> bundle_kind_from_letters(std::string_view letters);

// The offset of the one marker in an executable's bytes, stamped or not. Fails
// when there is none or more than one, since stamping then could not be sure
// to hit the marker the program reads.
std::expected<std::size_t, std::string> find_bundle_marker(std::span<const char> bytes);

}  // namespace nelv::update
