// Loaded by the web engine into each of the application's web processes.
//
// The engine publishes a media player of its own on the session bus for any
// page that makes a sound (a player with no name, no icon and no way back to
// the window), and offers no setting to stop it. An application that
// publishes its player from its own process gives its web processes a
// session bus address that leads nowhere instead. Nothing else in a web
// process needs the session bus: accessibility has a bus of its own, which
// the engine hands over separately.

#include <webkit2/webkit-web-extension.h>

#include <cstdlib>

#include "full_collection.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  nelv::platform::web_process::collect_while_playing(extension);
}
