#pragma once
// The scripts the shell puts into the site's pages, page_scripts/*.js,
// embedded when the program is built.
//
// The web engine's own media session is turned off in `main` (it would
// publish a second, anonymous player on the bus), and with it goes
// navigator.mediaSession. The media-session page script puts a stand-in in
// its place that keeps what the site declares and hands it on as one JSON
// text per change, keeps the page's action handlers and calls them when the
// shell asks, and follows the volume of the page's media elements; the relay script, in a script
// world the page cannot reach and in the top frame only, passes those texts to the shell's data
// channel.

#include <string_view>

namespace nelv::integration {

inline constexpr const char* kMediaSessionChannel = "nelvMediaSession";
// The web engine's feature that publishes its own player.
inline constexpr const char* kEngineMediaSessionFeature = "MediaSession";

// Runs in the page's world at the start of every top-frame document.
extern const std::string_view kMediaSessionPageScript;
// Runs in the data channel's world at the start of every top-frame document.
extern const std::string_view kMediaSessionRelayScript;
// The body of a function of `method` and `request` that calls that method of
// the page's bridge object, if the page has one, and otherwise hands the
// request to the media session stand-in.
extern const std::string_view kBridgeCallScript;

}  // namespace nelv::integration
