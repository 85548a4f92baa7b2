#pragma once
// How the running program was packaged, and what each kind of package is
// called and installed with: one table for every place that needs to know.

#include <array>
#include <optional>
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

}  // namespace nelv::update
