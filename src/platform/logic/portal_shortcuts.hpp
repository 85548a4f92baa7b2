#pragma once
// The XDG desktop portal's global-shortcut terms, apart from the bus: the
// trigger text a desktop reads, the object paths the portal derives from our
// connection, and which of our shortcuts a listing or an activation names.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logic/global_hotkey_shortcut.hpp"

namespace nelv::platform {

// A handle or session token: the last element of an object path, so only
// ASCII letters, digits and underscores, and not empty.
bool is_portal_token(std::string_view token);

// The path of the Request object the portal makes for a call we tagged with
// `token`: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, where SENDER
// is our connection's unique name without its colon and with its dots made
// underscores (":1.42" gives "1_42").
std::string portal_request_path(std::string_view unique_name, std::string_view token);

// The preferred trigger in the XDG shortcut format the portal reads: modifiers in
// capitals joined by "+", then the key's XKB keysym name ("CTRL+ALT+v",
// "XF86AudioNext"). A single letter is written in lower case, the keysym the
// unshifted key sends.
std::string xdg_trigger(const Modifiers& modifiers, std::string_view keysym_name);

// The indexes of `wanted` whose id is not among `listed`, in order.
std::vector<std::size_t> unlisted_shortcuts(std::span<const NamedShortcut> wanted,
                                            std::span<const std::string> listed);

// The index of the shortcut an Activated or Deactivated signal names. The
// portal sends these signals to every client, so one that names another
// session, or arrives before ours exists (`own_session` empty), is not ours.
std::optional<std::size_t> signalled_shortcut(std::span<const NamedShortcut> shortcuts,
                                              std::string_view own_session,
                                              std::string_view session, std::string_view id);

// A D-Bus error message from whoever answered for the portal, fit for one line
// on a terminal: control characters become spaces and the text is cut,
// between characters, to at most `limit` bytes.
std::string printable_reason(std::string_view message, std::size_t limit = 200);

}  // namespace nelv::platform
