#pragma once
// Connections of our own to the desktop session's message bus.

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {

// The message bus itself, which owns the names.
inline constexpr const char* kBusService = "org.freedesktop.DBus";
inline constexpr const char* kBusPath = "/org/freedesktop/DBus";

using DBusNodeInfoPtr = UniqueHandle<GDBusNodeInfo, g_dbus_node_info_unref>;

// The session bus address: the one the environment names, else the one the
// desktop offers (the runtime directory's socket, or a bus started for the
// display). Empty when there is no session bus at all; an error only when the
// named address cannot be parsed.
std::expected<std::optional<std::string>, std::string> session_bus_address();

// The process's one connection to the session bus for the names it owns,
// the objects it serves and the services it asks: GDBus's shared one, which
// the tray's library opens for itself in any case, so the shell costs the
// bus one client and not one for each of its services. Made on first use
// (blocking) and kept to the end of the process; a bus that goes away does
// not end the process. The names on it are given back by their owners
// before a restart. Null when the bus cannot be reached.
GDBusConnection* shared_session_bus();

// `connected` runs on the calling thread's main context with a connection,
// or with why there is none (no session bus, or it cannot be reached).
// Nothing runs once `cancellable` is cancelled.
using SessionBusConnected =
    std::function<void(std::expected<GObjectPtr<GDBusConnection>, std::string>)>;
// The shared connection, without blocking.
void shared_session_bus_async(GCancellable* cancellable, SessionBusConnected connected);
// A connection of its own, without blocking: for a client whose peer ties
// what it says to the connection (the portal's application registration,
// which must come before any other portal call on the connection).
void connect_session_bus_async(GCancellable* cancellable, SessionBusConnected connected);

enum class NameRequest { owner, taken, failed };

// Asks for a well-known name without queueing for it, neither taking it over
// nor letting it be taken over. Blocks until the bus answers.
NameRequest request_bus_name(GDBusConnection* connection, const std::string& name);

// Gives the name back, so that the next process to ask becomes its owner.
void release_bus_name(GDBusConnection* connection, const std::string& name);

}  // namespace nelv::platform
