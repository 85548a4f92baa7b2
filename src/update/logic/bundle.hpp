#pragma once
// How the running program was packaged. The packaging step records the kind
// in a bundle marker, a 27-byte ASCII string in the executable whose last
// three letters it overwrites; one table says what each kind of package is
// called and installed with, for every place that needs to know.

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nelv::update {

enum class BundleKind { Deb, Rpm, AppImage, Unknown };

// The system tool that installs a package of the kind, and how.
struct PackageSystem {
  std::string_view tool;
  std::string_view option;
  std::string_view extension;
};

struct BundleAttributes {
  BundleKind kind;
  std::string_view word;                        // in platform keys and endpoint URLs
  std::string_view marker_letters;              // in the executable's bundle marker
  std::optional<PackageSystem> package_system;  // none: replaced in place
};

inline constexpr std::array<BundleAttributes, 3> kBundleAttributes{{
    {BundleKind::Deb, "deb", "DEB", PackageSystem{"dpkg", "-i", "deb"}},
    {BundleKind::Rpm, "rpm", "RPM", PackageSystem{"rpm", "-U", "rpm"}},
    {BundleKind::AppImage, "appimage", "APP", std::nullopt},
}};

// None for Unknown.
constexpr const BundleAttributes* bundle_attributes(BundleKind kind) {
  for (const auto& attributes : kBundleAttributes) {
    if (attributes.kind == kind) return &attributes;
  }
  return nullptr;
}

constexpr std::string_view bundle_word(BundleKind kind) {
  const auto* attributes = bundle_attributes(kind);
  return attributes ? attributes->word : "unknown";
}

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

// The kind the packaging step stamped into this executable; Unknown for a
// build that was not packaged.
BundleKind running_bundle_kind();

// The packaging step's half: overwrites the three letters of the executable's
// one bundle marker in place with those of `kind`; the file keeps its size and
// every other byte.
std::expected<void, std::string> stamp_bundle_file(const std::filesystem::path& executable,
                                                   BundleKind kind);

}  // namespace nelv::update
