#include "integration/logic/media_declaration.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/logic/ascii_text.hpp"

namespace nelv::integration {
namespace {

using nlohmann::json;

// The longest prefix of `text` of at most `limit` UTF-16 units, as the page
// counts them, that ends on a character boundary: a character of four bytes
// of UTF-8 takes two units, any other one. The parser has already checked the
// UTF-8.
std::string cut_text(const std::string& text, std::size_t limit) {
  std::size_t units = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    if (units > limit) break;
    end += length;
  }
  return text.substr(0, end);
}

std::string text_field(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return cut_text(found->get_ref<const std::string&>(), kMaxTextUnits);
}

bool acceptable_art_url(std::string_view url) {
  if (platform::starts_with_ignoring_case(url, "data:image/"))
    return url.size() <= kMaxArtDataUrlLength;
  if (!platform::starts_with_ignoring_case(url, "https://") &&
      !platform::starts_with_ignoring_case(url, "http://"))
    return false;
  if (url.size() > kMaxArtUrlLength) return false;
  // Control characters and spaces never belong in a resolved address, and
  // a desktop widget would pass them on to whatever fetches the image.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

std::string art_url(const json& metadata) {
  const auto artwork = metadata.find("artwork");
  if (artwork == metadata.end() || !artwork->is_array()) return {};
  std::size_t seen = 0;
  for (const auto& entry : *artwork) {
    if (++seen > kMaxArtworkEntries) break;
    if (!entry.is_object()) continue;
    const auto src = entry.find("src");
    if (src == entry.end() || !src->is_string()) continue;
    const auto& url = src->get_ref<const std::string&>();
    if (acceptable_art_url(url)) return url;
  }
  return {};
}

std::optional<TrackMetadata> metadata_field(const json& message) {
  const auto found = message.find("metadata");
  if (found == message.end() || !found->is_object()) return std::nullopt;
  return TrackMetadata{text_field(*found, "title"), text_field(*found, "artist"),
                       text_field(*found, "album"), art_url(*found)};
}

PlaybackState playback_field(const json& message) {
  const auto found = message.find("playbackState");
  if (found == message.end() || !found->is_string()) return PlaybackState::none;
  const auto& state = found->get_ref<const std::string&>();
  if (state == "playing") return PlaybackState::playing;
  if (state == "paused") return PlaybackState::paused;
  return PlaybackState::none;
}

std::optional<double> number_field(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The checks the media session API makes of setPositionState: a known
// duration, a position within it and a rate other than zero. A week is far
// beyond any track and keeps microseconds well inside 64 bits.
std::optional<PositionState> position_field(const json& message) {
  constexpr double kMaxDuration = 7 * 24 * 3600.0;
  const auto found = message.find("position");
  if (found == message.end() || !found->is_object()) return std::nullopt;
  const auto duration = number_field(*found, "duration");
  const auto position = number_field(*found, "position").value_or(0);
  const auto rate = number_field(*found, "playbackRate").value_or(1);
  if (!duration || *duration < 0 || *duration > kMaxDuration) return std::nullopt;
  if (position < 0 || position > *duration) return std::nullopt;
  if (rate == 0 || std::fabs(rate) > kMaxPlaybackRate) return std::nullopt;
  return PositionState{*duration, position, rate};
}

MediaActions actions_field(const json& message) {
  MediaActions actions;
  const auto found = message.find("actions");
  if (found == message.end() || !found->is_array()) return actions;
  std::size_t seen = 0;
  for (const auto& name : *found) {
    if (++seen > kMaxDeclaredActions) break;
    if (!name.is_string()) continue;
    if (const auto action = media_action_named(name.get_ref<const std::string&>()))
      actions.add(*action);
  }
  return actions;
}

std::optional<double> volume_field(const json& message) {
  const auto volume = number_field(message, "volume");
  if (!volume || *volume < 0 || *volume > 1) return std::nullopt;
  return volume;
}

}  // namespace

std::expected<MediaDeclaration, std::string> parse_media_declaration(std::string_view message) {
  if (message.size() > kMaxDeclarationBytes) return std::unexpected("the declaration is too large");
  const json parsed = json::parse(message, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("the declaration is not JSON");
  if (!parsed.is_object()) return std::unexpected("the declaration is not an object");
  return MediaDeclaration{metadata_field(parsed), playback_field(parsed), position_field(parsed),
                          actions_field(parsed), volume_field(parsed)};
}

bool is_document_of_origin(std::string_view document_uri, std::string_view origin) {
  if (origin.empty() || !document_uri.starts_with(origin)) return false;
  if (document_uri.size() == origin.size()) return true;
  const char next = document_uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace nelv::integration
