#pragma once
// The release manifest an update endpoint returns.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/semver.hpp"
#include "update/logic/channel/rfc3339.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

struct PlatformEntry {
  std::string url;        // absolute
  std::string signature;  // Base64 of the minisign signature file

  friend bool operator==(const PlatformEntry&, const PlatformEntry&) = default;
};

// A manifest either lists an entry per platform key or gives one entry that
// serves every platform.
using PlatformEntries = std::map<std::string, PlatformEntry>;

// nlohmann::json's move is noexcept; clang-tidy sees the assertions inside
// it as throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct ReleaseManifest {
  core::SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::variant<PlatformEntries, PlatformEntry> entries;
  nlohmann::json document;  // as received
};

// Reads a success response's body. A body that is not JSON is a Transport
// error (it ends the check); JSON that is not a manifest is ManifestSyntax.
std::expected<ReleaseManifest, UpdateError> read_manifest(std::string_view body);

}  // namespace nelv::update
