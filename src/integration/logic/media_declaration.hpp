#pragma once
// What the site declares through its media session, as plain validated values.
// The page's text arrives as one JSON message; nothing in it is ever treated
// as a command, only as data for the desktop's media controls.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::integration {

// Bounds on what a page may hand over: longer texts are cut, longer messages
// and artwork addresses are refused.
inline constexpr std::size_t kMaxDeclarationBytes = std::size_t{256} * 1024;
inline constexpr std::size_t kMaxTextBytes = std::size_t{4} * 1024;
inline constexpr std::size_t kMaxArtUrlBytes = std::size_t{4} * 1024;
inline constexpr std::size_t kMaxArtDataUrlBytes = std::size_t{128} * 1024;
inline constexpr std::size_t kMaxArtworkEntries = 16;

enum class PlaybackState { none, paused, playing };

struct TrackMetadata {
  std::string title;
  std::string artist;
  std::string album;
  std::string art_url;  // empty when no artwork entry was acceptable

  bool operator==(const TrackMetadata&) const = default;
};

// The page's setPositionState values, in seconds.
struct PositionState {
  double duration = 0;
  double position = 0;
  double rate = 1;

  bool operator==(const PositionState&) const = default;
};

struct MediaDeclaration {
  std::optional<TrackMetadata> metadata;
  PlaybackState playback = PlaybackState::none;
  std::optional<PositionState> position;

  bool operator==(const MediaDeclaration&) const = default;
};

// Parses one message of the shape
//   {"metadata": null | {"title", "artist", "album", "artwork": [{"src"}...]},
//    "playbackState": "none" | "paused" | "playing",
//    "position": null | {"duration", "position", "playbackRate"}}
// A message that is too large, not JSON or not an object is refused whole. A
// field of the wrong type or out of range reads as absent, texts are cut at
// kMaxTextBytes on a character boundary, and only the first artwork address
// with an http:, https: or data:image/ scheme within its bound is kept.
std::expected<MediaDeclaration, std::string> parse_media_declaration(std::string_view message);

// True when `document_uri` is a document of `origin` (scheme://host[:port]).
bool is_document_of_origin(std::string_view document_uri, std::string_view origin);

}  // namespace nelv::integration
