#pragma once
// The desktop's view of the player (MPRIS2) as plain values: what the page
// last declared, turned into the player's properties, and what a new
// declaration changes in them. The D-Bus side only converts and sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "integration/logic/media_declaration.hpp"
#include "integration/logic/media_position.hpp"

namespace nelv::integration {

inline constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Rate shows the page's own playbackRate, which the parser holds within
// kMaxPlaybackRate either way, so these bounds always bracket it and nothing
// is clamped. The media interface allows a negative minimum; it only asks
// that the minimum be at most 1 and the maximum at least 1.
inline constexpr double kMinimumRate = -kMaxPlaybackRate;
inline constexpr double kMaximumRate = kMaxPlaybackRate;

// The Metadata map: the track id is an object path, kNoTrack when nothing is
// declared; an empty text or a zero length is left out of the map.
struct MprisTrack {
  std::string track_id = kNoTrack;
  std::string title;
  std::string artist;
  std::string album;
  std::string art_url;
  std::int64_t length_us = 0;

  bool operator==(const MprisTrack&) const = default;
};

// A property's value: b, d, x, s (PlaybackStatus) or the Metadata map.
using MprisValue = std::variant<bool, double, std::int64_t, std::string, MprisTrack>;

struct MprisProperty {
  std::string_view name;
  MprisValue value;

  bool operator==(const MprisProperty&) const = default;
};

struct MprisState {
  MediaDeclaration declared;
  // A page of the site is there to take the player's commands.
  bool page = false;
  // Counts the tracks declared, for their ids.
  std::uint64_t track_number = 0;
  PositionAnchor anchor;
  // Until then (monotonic microseconds), the next new position statement
  // near where the seek the shell asked for would be by now answers it, and
  // is announced however near the old position it is.
  std::int64_t seek_asked_until_us = 0;
  // Where that seek goes, from when it was asked; none when the shell does
  // not know (the page moves by an offset itself), and then the next new
  // statement answers it.
  std::optional<PositionAnchor> seek_target;
};

struct MprisChange {
  MprisState state;
  // The properties whose value changed, for PropertiesChanged; never
  // Position, whose jumps Seeked announces, nor CanControl, which is fixed.
  std::vector<MprisProperty> changed;
  // The new position in microseconds when it jumped (the Seeked signal).
  std::optional<std::int64_t> seeked;
};

// The state after the site's page declared `declaration` at `now_us`
// (monotonic microseconds), or after the page went away (std::nullopt): the
// player is then stopped, empty and takes no commands.
MprisChange next_mpris_state(const MprisState& state,
                             const std::optional<MediaDeclaration>& declaration,
                             std::int64_t now_us);

// How long a seek the shell asked for waits for the page's new position.
inline constexpr std::int64_t kSeekAnswerWaitUs = 2'000'000;

// The state after the shell asked the page at `now_us` to seek to
// `target_seconds` (none when the page moves by an offset itself). A
// statement of the old position that was on its way is no answer.
MprisState with_seek_asked(MprisState state, std::int64_t now_us,
                           std::optional<double> target_seconds);

// The position in seconds a SetPosition(`track_id`, `position_us`) asks
// for; none for another track than the current one, a position before the
// start or past the end, or a page that cannot seek (the media interface
// says to ignore those).
std::optional<double> set_position_target(const MprisState& state, std::string_view track_id,
                                          std::int64_t position_us);

// The position at `now_us` in seconds, for a page that stated one.
std::optional<double> position_seconds(const MprisState& state, std::int64_t now_us);

// Every property of the player interface at `now_us`, in a fixed order.
std::vector<MprisProperty> mpris_player_properties(const MprisState& state, std::int64_t now_us);

// "Playing", "Paused", or "Stopped" for a page that declares neither.
const char* mpris_playback_status(PlaybackState state);

}  // namespace nelv::integration
