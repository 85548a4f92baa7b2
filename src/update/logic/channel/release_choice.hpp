#pragma once
// Deciding whether a manifest offers this installation something to install.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/semver.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/channel/manifest.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

// The words for this build in a manifest's platform keys and in endpoint URLs.
inline constexpr std::string_view kTargetWord = "linux";
inline constexpr std::string_view kArchWord = "x86_64";

// The keys under which a release manifest lists the package for this build,
// most specific first: "linux-x86_64-<kind>" when the kind is known, then
// "linux-x86_64", which serves every kind.
std::vector<std::string> platform_keys(BundleKind kind);

// Strictly greater by precedence, equal precedence ordered by build metadata.
bool is_newer_release(const core::SemVer& release, const core::SemVer& running);

// Nothing when the release is not newer (its entries are then not looked at);
// otherwise the entry under the first platform key of `kind` the manifest has.
std::expected<std::optional<PlatformEntry>, UpdateError> choose_release(
    const ReleaseManifest& manifest, const core::SemVer& running, BundleKind kind);

}  // namespace nelv::update
