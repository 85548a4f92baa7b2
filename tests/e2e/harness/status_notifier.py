"""A StatusNotifierWatcher on the test bus, standing in for a desktop panel's:
tray indicators register their items with it exactly as on a real desktop."""

from gi.repository import Gio, GLib

from harness.bus_service import BusService

BUS_NAME = "org.kde.StatusNotifierWatcher"
OBJECT_PATH = "/StatusNotifierWatcher"
INTERFACE_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
INTERFACE = "org.kde.StatusNotifierWatcher"


class StatusNotifierWatcher(BusService):
    """items() is safe from any thread."""

    bus_name = BUS_NAME
    object_path = OBJECT_PATH
    interface_xml = INTERFACE_XML

    def __init__(self, address):
        super().__init__(address)
        self._items = []  # (bus name, object path), in registration order

    def items(self):
        """Registered items as (bus name, object path)."""
        with self._lock:
            return list(self._items)

    # On the watcher's thread ---------------------------------------------

    def _subscribe(self, connection):
        connection.signal_subscribe(
            "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            None, Gio.DBusSignalFlags.NONE, self._on_name_owner_changed,
        )

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            # Items name either their object path (ours: the sender's) or a bus name.
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            with self._lock:
                if item not in self._items:
                    self._items.append(item)
            invocation.return_value(None)
            self._emit(INTERFACE, "StatusNotifierItemRegistered", GLib.Variant("(s)", ("".join(item),)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            super()._on_call(connection, sender, path, interface, method, parameters, invocation)

    def _on_get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", ["".join(item) for item in self.items()])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def _on_name_owner_changed(self, connection, sender, path, interface, signal, parameters):
        name, _old, new = parameters.unpack()
        if new:
            return
        with self._lock:
            gone = [item for item in self._items if item[0] == name]
            self._items = [item for item in self._items if item[0] != name]
        for item in gone:
            self._emit(INTERFACE, "StatusNotifierItemUnregistered", GLib.Variant("(s)", ("".join(item),)))
