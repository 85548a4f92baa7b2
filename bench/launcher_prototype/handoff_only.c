// A program that links GIO alone and makes the second start's handoff call
// (the arguments and the working directory to the running instance), to
// time what a launcher without the toolkit costs. Not shipped.
#include <gio/gio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  (void)argc;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!address) return 2;
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address,
                                             G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION,
                                             NULL, NULL, NULL);
  if (!connection) return 2;
  gchar* cwd = g_get_current_dir();
  GError* error = NULL;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "ru.nelvmusic.desktop.SingleInstance", "/ru/nelvmusic/desktop/SingleInstance",
      "org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^ass)", argv, cwd), NULL,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, NULL, &error);
  g_dbus_connection_close_sync(connection, NULL, NULL);
  return reply ? 0 : 1;
}
