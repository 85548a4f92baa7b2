/*
 * Reads a response body into a ReleaseManifest, stopping at the first thing that is wrong.
 * read_manifest parses the JSON, refuses repeated fields, then reads the version, the optional
 * notes and date, and the packages, given either as a "platforms" object or as one top-level url
 * and signature. The helpers return errors as values, which are passed up unchanged. Text that is
 * not JSON is a Transport error; what is wrong inside valid JSON is a ManifestSyntax error.
 */
#include "update/logic/channel/manifest.hpp"

#include <algorithm>
#include <array>

#include "core/json_document.hpp"
#include "update/logic/channel/endpoints.hpp"

namespace nelv::update {
namespace {

using nlohmann::json;

// Serves only the duplicate check: a name added here is not thereby read, and keys outside the
// list are ignored.
constexpr std::array<std::string_view, 7> kManifestFields = {
    "version", "name", "notes", "pub_date", "platforms", "url", "signature"};
// Serves both the duplicate check and read_entry, where each name listed is a required string.
constexpr std::array<std::string_view, 2> kEntryFields = {"url", "signature"};

std::unexpected<UpdateError> syntax_error(std::string text) {
  return std::unexpected(UpdateError{UpdateErrorKind::ManifestSyntax, std::move(text)});
}

std::unexpected<UpdateError> type_error(std::string_view field, const json& value,
                                        std::string_view expected) {
  // A "version" of 3 gives "invalid type for `version`: number, expected a string".
  return syntax_error("invalid type for `" + std::string(field) + "`: " + value.type_name() +
                      ", expected " + std::string(expected));
}

bool is_one_of(std::string_view key, std::span<const std::string_view> fields) {
  return std::ranges::find(fields, key) != fields.end();
}

// "name" is another spelling of "version", so it duplicates it as well.
std::expected<void, UpdateError> reject_duplicates(const core::JsonDocument& document) {
  for (const auto& duplicate : document.duplicates) {
    const std::string& key = duplicate.key;
    // Depth counts the keys above the object that holds the duplicate: 0 is the manifest itself, 2
    // an entry such as platforms → linux-x86_64. A second "url" in that entry is refused; a
    // repeated key that is not a known field at its level is let through.
    const std::size_t depth = document.depth_of(duplicate);
    const bool in_manifest = depth == 0 && is_one_of(key, kManifestFields);
    bool in_entry = false;
    if (depth == 2 && is_one_of(key, kEntryFields)) {
      const auto path = document.path_of(duplicate);
      in_entry = path[0] == "platforms" && path[1].has_value();
    }
    if (in_manifest || in_entry) {
      return syntax_error("duplicate field `" + (key == "name" ? "version" : key) + '`');
    }
  }
  // The parser sees two different keys here, so this pair is not among its duplicates. It is
  // refused even when one of them is null.
  if (document.value.contains("version") && document.value.contains("name")) {
    return syntax_error("duplicate field `version`");
  }
  return {};
}

// A member that may be absent or null.
std::expected<std::optional<std::string>, UpdateError> optional_string(const json& object,
                                                                       std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return type_error(key, *it, "a string");
  return it->get<std::string>();
}

std::expected<std::string, UpdateError> read_url(const std::string& text) {
  auto url = parse_absolute_url(text);
  if (!url) return syntax_error("invalid value for `url`: " + url.error());
  return *url;
}

std::expected<PlatformEntry, UpdateError> read_entry(const std::string& platform,
                                                     const json& value) {
  if (!value.is_object()) return type_error("platforms." + platform, value, "an object");
  PlatformEntry entry;
  // Checking both fields first is what allows the plain lookups below: on a const JSON object,
  // operator[] must not be given a missing key, and get would throw on a value that is not a
  // string.
  for (std::string_view field : kEntryFields) {
    const auto it = value.find(field);
    if (it == value.end()) return syntax_error("missing field `" + std::string(field) + '`');
    if (!it->is_string()) return type_error(field, *it, "a string");
  }
  auto url = read_url(value["url"].get<std::string>());
  if (!url) return std::unexpected(url.error());
  entry.url = std::move(*url);
  entry.signature = value["signature"].get<std::string>();
  return entry;
}

std::expected<PlatformEntries, UpdateError> read_platforms(const json& platforms) {
  if (!platforms.is_object()) return type_error("platforms", platforms, "an object");
  PlatformEntries entries;
  for (const auto& [key, value] : platforms.items()) {
    auto entry = read_entry(key, value);
    // One malformed entry fails the whole manifest, even if it belongs to a platform other than
    // the running one.
    if (!entry) return std::unexpected(entry.error());
    entries.emplace(key, std::move(*entry));
  }
  return entries;
}

std::expected<PlatformEntry, UpdateError> read_single_entry(const json& manifest) {
  auto url = optional_string(manifest, "url");
  if (!url) return std::unexpected(url.error());
  // Null and absent look the same here, so "url": null is also reported as not set.
  if (!*url) return syntax_error("the `url` field was not set on the updater response");
  auto signature = optional_string(manifest, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return syntax_error("the `signature` field was not set on the updater response");
  auto parsed_url = read_url(**url);
  if (!parsed_url) return std::unexpected(parsed_url.error());
  return PlatformEntry{std::move(*parsed_url), std::move(**signature)};
}

std::expected<core::SemVer, UpdateError> read_version(const json& manifest) {
  auto it = manifest.find("version");
  // "name" is tried only when "version" is absent; a null "version" is a type error and does not
  // fall back.
  if (it == manifest.end()) it = manifest.find("name");
  if (it == manifest.end()) return syntax_error("missing field `version`");
  if (!it->is_string()) return type_error("version", *it, "a string");
  auto version = core::parse_release_version(it->get<std::string>());
  if (!version) return syntax_error("invalid value for `version`: " + version.error());
  return *version;
}

}  // namespace

std::expected<ReleaseManifest, UpdateError> read_manifest(std::string_view body) {
  auto document = core::parse_json_document(body);
  if (!document) {
    return std::unexpected(UpdateError{UpdateErrorKind::Transport,
                                       "error decoding response body: " + document.error()});
  }
  const json& value = document->value;
  if (!value.is_object()) return type_error("manifest", value, "an object");
  // Has to work from the parser's record of duplicates, because the JSON value keeps just one of
  // the repeated members.
  if (auto ok = reject_duplicates(*document); !ok) return std::unexpected(ok.error());

  ReleaseManifest manifest;
  auto version = read_version(value);
  if (!version) return std::unexpected(version.error());
  manifest.version = std::move(*version);

  auto notes = optional_string(value, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(value, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  // An absent or null date is left unset, but a string that does not parse fails the whole
  // manifest.
  if (*pub_date) {
    auto parsed = parse_rfc3339(**pub_date);
    if (!parsed) return syntax_error("invalid value for `pub_date`: " + parsed.error());
    manifest.pub_date = *parsed;
  }

  // With "platforms" a top-level url and signature are not looked at.
  if (const auto platforms = value.find("platforms");
      platforms != value.end() && !platforms->is_null()) {
    auto entries = read_platforms(*platforms);
    if (!entries) return std::unexpected(entries.error());
    manifest.entries = std::move(*entries);
  } else {
    auto entry = read_single_entry(value);
    if (!entry) return std::unexpected(entry.error());
    manifest.entries = std::move(*entry);
  }
  // Moved last because `value` refers to this same JSON, and the reads above need it intact.
  manifest.document = std::move(document->value);
  return manifest;
}

}  // namespace nelv::update
