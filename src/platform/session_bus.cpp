/*
 * Finds the session bus, connects to it and claims or releases names there. Every way of
 * connecting resolves the address through session_bus_address() first and gives up when it is
 * absent or cannot be parsed. Two then use GDBus's process-wide connection, the third opens a new
 * one. The asynchronous pair keeps the caller's callback on the heap until the operation finishes.
 */
#include "platform/session_bus.hpp"

#include <memory>

namespace nelv::platform {
namespace {

// RequestName flags and answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kNameExists = 3;

// A connection opened from a plain address must ask for the client side of authentication and for
// the Hello call that gives it a unique name; g_bus_get does both itself.
constexpr auto kClientFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

}  // namespace

std::expected<std::optional<std::string>, std::string> session_bus_address() {
  if (const char* named = g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    GError* raw = nullptr;
    if (!g_dbus_is_supported_address(named, &raw)) {
      GErrorPtr error(raw);
      return std::unexpected("the session bus address \"" + std::string(named) +
                             "\" cannot be parsed: " + error_text(error.get()));
    }
    return std::string(named);
  }
  GCharPtr found(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!found) return std::nullopt;
  return std::string(found.get());
}

// A failed first attempt is kept as well: later calls return null without trying again.
GDBusConnection* shared_session_bus() {
  // Held to the end of the process, as GDBus holds its own reference.
  static GDBusConnection* const connection = [] {
    const auto address = session_bus_address();
    if (!address || !*address) return static_cast<GDBusConnection*>(nullptr);
    GDBusConnection* made = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // GDBus ends the process when a connection from g_bus_get is closed by the bus, unless this is
    // turned off.
    if (made) g_dbus_connection_set_exit_on_close(made, FALSE);
    return made;
  }();
  return connection;
}

void shared_session_bus_async(GCancellable* cancellable, SessionBusConnected connected) {
  const auto address = session_bus_address();
  // Here the callback runs before this function returns, not later from the main loop.
  if (!address || !*address) return connected(std::unexpected("no session bus"));
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes ownership back first, so the callback is freed on every path, cancellation
        // included.
        std::unique_ptr<SessionBusConnected> then(static_cast<SessionBusConnected*>(data));
        GError* raw = nullptr;
        auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
        GErrorPtr error(raw);
        // Tested before the null connection, because cancelling yields one too and the callback
        // must then stay silent.
        if (g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        if (!connection) return (*then)(std::unexpected("the session bus: " + error_text(raw)));
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
        (*then)(std::move(connection));
      },
      new SessionBusConnected(std::move(connected)));
}

void connect_session_bus_async(GCancellable* cancellable, SessionBusConnected connected) {
  const auto address = session_bus_address();
  if (!address || !*address) return connected(std::unexpected("no session bus"));
  g_dbus_connection_new_for_address(
      (*address)->c_str(), kClientFlags, nullptr, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SessionBusConnected> then(static_cast<SessionBusConnected*>(data));
        GError* raw = nullptr;
        // Exit-on-close is already off for connections opened this way, unlike the shared one.
        auto connection = GObjectPtr<GDBusConnection>::adopt(
            g_dbus_connection_new_for_address_finish(result, &raw));
        GErrorPtr error(raw);
        if (g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        if (!connection) return (*then)(std::unexpected("the session bus: " + error_text(raw)));
        (*then)(std::move(connection));
      },
      new SessionBusConnected(std::move(connected)));
}

NameRequest request_bus_name(GDBusConnection* connection, const std::string& name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      connection, kBusService, kBusPath, kBusService, "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  if (!reply) return NameRequest::failed;
  guint32 result = 0;
  g_variant_get(reply.get(), "(u)", &result);
  if (result == kPrimaryOwner) return NameRequest::owner;
  // An answer of 3 becomes taken; any other counts as failed, even the one for a name this
  // connection already owns.
  return result == kNameExists ? NameRequest::taken : NameRequest::failed;
}

void release_bus_name(GDBusConnection* connection, const std::string& name) {
  // Blocks until the bus answers; the reply is only freed, so a failure goes unreported.
  GVariantPtr reply(g_dbus_connection_call_sync(
      connection, kBusService, kBusPath, kBusService, "ReleaseName",
      g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

}  // namespace nelv::platform
