#pragma once
// Deciding whether a manifest offers this installation something to install.

#include <expected>
#include <optional>

#include "shell/core/semver.hpp"
#include "update/bundle_kind.hpp"
#include "update/manifest.hpp"
#include "update/update_error.hpp"

namespace nelv::update {

// Strictly greater by precedence, equal precedence ordered by build metadata.
bool is_newer_release(const SemVer& release, const SemVer& running);

// Nothing when the release is not newer (its entries are then not looked at);
// otherwise the entry under the first platform key of `kind` the manifest has.
std::expected<std::optional<PlatformEntry>, UpdateError> choose_release(
    const ReleaseManifest& manifest, const SemVer& running, BundleKind kind);

}  // namespace nelv::update
