#include "integration/logic/mpris_state.hpp"

#include <algorithm>
#include <cstddef>

namespace nelv::integration {
namespace {

// A new cover or a corrected length is the same track: the desktop keeps its
// place in the track and only redraws.
bool same_track(const std::optional<TrackMetadata>& before,
                const std::optional<TrackMetadata>& after) {
  if (!before || !after) return before.has_value() == after.has_value();
  return before->title == after->title && before->artist == after->artist &&
         before->album == after->album;
}

MprisTrack track_of(const MprisState& state) {
  const auto& metadata = state.declared.metadata;
  if (!metadata) return {};
  MprisTrack track{"/org/nelvmusic/track/" + std::to_string(state.track_number),
                   metadata->title,
                   metadata->artist,
                   metadata->album,
                   metadata->art_url,
                   0};
  const auto& position = state.declared.position;
  if (position && position->duration > 0) track.length_us = to_microseconds(position->duration);
  return track;
}

}  // namespace

std::vector<MprisProperty> mpris_player_properties(const MprisState& state, std::int64_t now_us) {
  const auto& position = state.declared.position;
  const bool page = state.page;
  return {
      {"PlaybackStatus", std::string(mpris_playback_status(state.declared.playback))},
      {"Rate", position ? position->rate : 1.0},
      {"Metadata", track_of(state)},
      {"Volume", state.declared.volume.value_or(1.0)},
      {"Position", position_at(state.anchor, now_us)},
      {"MinimumRate", kMinimumRate},
      {"MaximumRate", kMaximumRate},
      {"CanGoNext", page},
      {"CanGoPrevious", page},
      {"CanPlay", page},
      {"CanPause", page},
      {"CanSeek", page && state.declared.actions.has(MediaAction::seekto)},
      // Always true: the desktop reads it once and does not expect it to
      // change, so a missing page shows in the other Can* properties.
      {"CanControl", true},
  };
}

MprisChange next_mpris_state(const MprisState& state,
                             const std::optional<MediaDeclaration>& declaration,
                             std::int64_t now_us) {
  MprisChange change{state, {}, std::nullopt};
  MprisState& next = change.state;
  next.declared = declaration.value_or(MediaDeclaration{});
  next.page = declaration.has_value();
  const MediaDeclaration& before = state.declared;
  const MediaDeclaration& after = next.declared;

  const bool new_track = !same_track(before.metadata, after.metadata);
  if (new_track && after.metadata) ++next.track_number;

  const bool playing = after.playback == PlaybackState::playing;
  if (after.position != before.position) {
    // Only a new position statement can be a seek: a page that restates an
    // old one on play or pause has not moved, and the start of another track
    // is no jump within this one.
    const bool asked =
        now_us <= state.seek_asked_until_us && after.position &&
        (!state.seek_target || !is_seek(*state.seek_target, *after.position, now_us));
    const bool seek = !new_track && before.position && after.position &&
                      (asked || is_seek(state.anchor, *after.position, now_us));
    next.anchor = {after.position.value_or(PositionState{}), now_us, playing};
    if (seek) change.seeked = position_at(next.anchor, now_us);
    if (seek || new_track) {
      next.seek_asked_until_us = 0;
      next.seek_target.reset();
    }
  } else if (playing != state.anchor.playing) {
    // The same statement on play or pause: the position carries on from
    // where it had got to.
    PositionState here = state.anchor.state;
    here.position = static_cast<double>(position_at(state.anchor, now_us)) / 1e6;
    next.anchor = {here, now_us, playing};
  }

  const auto was = mpris_player_properties(state, now_us);
  auto is = mpris_player_properties(next, now_us);
  for (std::size_t i = 0; i < is.size(); ++i) {
    if (is[i].name == "Position" || is[i] == was[i]) continue;
    change.changed.push_back(std::move(is[i]));
  }
  return change;
}

MprisState with_seek_asked(MprisState state, std::int64_t now_us,
                           std::optional<double> target_seconds) {
  state.seek_asked_until_us = now_us + kSeekAnswerWaitUs;
  state.seek_target.reset();
  if (target_seconds) {
    PositionState target = state.anchor.state;
    target.position = std::max(*target_seconds, 0.0);
    state.seek_target = PositionAnchor{target, now_us, state.anchor.playing};
  }
  return state;
}

std::optional<double> set_position_target(const MprisState& state, std::string_view track_id,
                                          std::int64_t position_us) {
  if (!state.page || !state.declared.actions.has(MediaAction::seekto)) return std::nullopt;
  const MprisTrack track = track_of(state);
  if (track.track_id == kNoTrack || track.track_id != track_id || position_us < 0)
    return std::nullopt;
  if (track.length_us > 0 && position_us > track.length_us) return std::nullopt;
  return static_cast<double>(position_us) / 1e6;
}

std::optional<double> position_seconds(const MprisState& state, std::int64_t now_us) {
  if (!state.declared.position) return std::nullopt;
  return static_cast<double>(position_at(state.anchor, now_us)) / 1e6;
}

const char* mpris_playback_status(PlaybackState state) {
  switch (state) {
    case PlaybackState::playing:
      return "Playing";
    case PlaybackState::paused:
      return "Paused";
    case PlaybackState::none:
      break;
  }
  return "Stopped";
}

}  // namespace nelv::integration
