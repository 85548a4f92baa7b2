#include "update/logic/channel/release_choice.hpp"

namespace nelv::update {

std::vector<std::string> platform_keys(BundleKind kind) {
  const std::string general = std::string(kTargetWord) + '-' + std::string(kArchWord);
  if (kind == BundleKind::Unknown) return {general};
  return {general + '-' + std::string(bundle_word(kind)), general};
}

bool is_newer_release(const core::SemVer& release, const core::SemVer& running) {
  return release > running;
}

std::expected<std::optional<PlatformEntry>, UpdateError> choose_release(
    const ReleaseManifest& manifest, const core::SemVer& running, BundleKind kind) {
  if (!is_newer_release(manifest.version, running)) return std::nullopt;
  if (const auto* single = std::get_if<PlatformEntry>(&manifest.entries)) return *single;
  const auto& entries = std::get<PlatformEntries>(manifest.entries);
  const std::vector<std::string> keys = platform_keys(kind);
  for (const auto& key : keys) {
    if (const auto it = entries.find(key); it != entries.end()) return it->second;
  }
  return std::unexpected(platforms_missing_error(keys));
}

}  // namespace nelv::update
