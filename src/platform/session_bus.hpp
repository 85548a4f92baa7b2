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

// A connection of our own rather than the process's shared one, so that the
// names it owns go with it and a bus that goes away does not end the process.
// Null when the bus cannot be reached.
GObjectPtr<GDBusConnection> connect_session_bus(const std::string& address);

// The same without blocking: `connected` runs on the calling thread's main
// context with the connection, or with why there is none (no session bus, or
// it cannot be reached). Nothing runs once `cancellable` is cancelled.
using SessionBusConnected =
    std::function<void(std::expected<GObjectPtr<GDBusConnection>, std::string>)>;
void connect_session_bus_async(GCancellable* cancellable, SessionBusConnected connected);

enum class NameRequest { owner, taken, failed };

// Asks for a well-known name without queueing for it, neither taking it over
// nor letting it be taken over. Blocks until the bus answers.
NameRequest request_bus_name(GDBusConnection* connection, const std::string& name);

// Gives the name back, so that the next process to ask becomes its owner.
void release_bus_name(GDBusConnection* connection, const std::string& name);

}  // namespace nelv::platform
