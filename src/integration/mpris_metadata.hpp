#pragma once
// The page's declaration in the terms of the desktop's media interface
// (MPRIS2): the Metadata map and the PlaybackStatus text.

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {

inline constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// A floating a{sv}: mpris:trackid always (/org/nelvmusic/track/<number>); xesam:title, xesam:artist
// (a one-element list), xesam:album and mpris:artUrl when not empty; mpris:length when the page
// stated a duration. No metadata is the NoTrack id alone.
GVariant* mpris_metadata(const std::optional<TrackMetadata>& metadata,
                         const std::optional<PositionState>& position, std::uint64_t track_number);

// "Playing", "Paused", or "Stopped" for a page that declares neither.
const char* mpris_playback_status(PlaybackState state);

}  // namespace nelv::integration
