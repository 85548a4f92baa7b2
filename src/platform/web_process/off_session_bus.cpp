// Loaded by the web engine into each of the application's web processes.
//
// The same entry point sets the web process's sound sinks right
// (corked_stream_clock.cpp) and collects while the site plays
// (full_collection.cpp).

#include <webkit2/webkit-web-extension.h>

#include <cstdlib>

#include "corked_stream_clock.hpp"
#include "full_collection.hpp"

namespace {

// The engine publishes a media player of its own on the session bus for a
// page that plays (WebCore's MediaSessionManagerGLib: a player named
// org.mpris.MediaPlayer2.webkit.instance..., with no icon and no way back to
// the window) beside the shell's, and offers no setting to stop it: the
// setting proposed for it (WebKit pull request 8358, "[GLib] Add WebSetting
// for media-session support") was closed unmerged, and turning the
// MediaSession feature off takes navigator.mediaSession, which the shell
// reads the site's track from, away from the page as well (WebKit bugs
// 247527 and 278721 only cut the engine's players down to the one with a
// title). A web process whose session bus address leads nowhere publishes
// nothing. Nothing else in a web process needs the session bus:
// accessibility has a bus of its own, which the engine hands over
// separately. Remove this once the engine can keep navigator.mediaSession
// without a player of its own on the bus (tests/e2e/test_mpris.py checks
// that the shell's player is the only one).
namespace engine_media_player_workaround {

void take_web_process_off_session_bus() { setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1); }

}  // namespace engine_media_player_workaround

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  engine_media_player_workaround::take_web_process_off_session_bus();
  nelv::web_process::keep_corked_stream_clocks_still();
  nelv::platform::web_process::collect_while_playing(extension);
}
