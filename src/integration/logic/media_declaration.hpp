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

#include "integration/logic/media_action.hpp"
#include "media_session_limits.hpp"

namespace nelv::integration {

// Bounds on what a page may hand over: longer texts are cut (kMaxTextUnits,
// in UTF-16 units as the page counts them), longer artwork addresses
// (kMaxArtUrlLength, kMaxArtDataUrlLength) and longer messages are refused.
// The page script keeps to the same bounds and sends one artwork address at
// most, so its longest message is every text at its bound with each unit
// written as a six-character escape, an address at its bound with each
// character escaped in two (a resolved address is ASCII, its control
// characters percent-encoded, and only quotes and backslashes are escaped),
// and room to spare for the names, the punctuation, the numbers and the
// names of the handled actions (the script sends those the shell knows, at
// most kMaxDeclaredActions of them).
inline constexpr std::size_t kMaxDeclarationUnits =
    1024 + 3 * (6 * kMaxTextUnits + 2) + 2 * kMaxArtDataUrlLength + 2;
inline constexpr std::size_t kMaxDeclaredActions = kMediaActionCount;
// A UTF-16 unit takes at most three bytes of UTF-8.
inline constexpr std::size_t kMaxDeclarationBytes = 3 * kMaxDeclarationUnits;
// The fastest playback either way that a position statement may declare; the
// desktop's player is told the same bounds.
inline constexpr double kMaxPlaybackRate = 16;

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
  // The actions the page registered handlers for, of those the shell asks.
  MediaActions actions;
  // The page's media elements' volume, 0 when muted; none before it has any.
  std::optional<double> volume;

  bool operator==(const MediaDeclaration&) const = default;
};

// Parses one message of the shape
//   {"metadata": null | {"title", "artist", "album", "artwork": [{"src"}...]},
//    "playbackState": "none" | "paused" | "playing",
//    "position": null | {"duration", "position", "playbackRate"},
//    "actions": ["play", "seekto", ...], "volume": null | 0..1}
// A message that is too large, not JSON or not an object is refused whole. A
// field of the wrong type or out of range reads as absent, texts are cut at
// kMaxTextUnits on a character boundary, and only the first artwork address
// with an http:, https: or data:image/ scheme within its bound is kept.
// Actions the shell does not know are passed over, and a volume outside 0
// and 1 reads as absent.
std::expected<MediaDeclaration, std::string> parse_media_declaration(std::string_view message);

// True when `document_uri` is a document of `origin` (scheme://host[:port]).
bool is_document_of_origin(std::string_view document_uri, std::string_view origin);

}  // namespace nelv::integration
