"""A StatusNotifierWatcher on the test bus, standing in for a desktop panel's:
tray indicators register their items with it exactly as on a real desktop."""

import threading

from gi.repository import Gio, GLib

from harness import waiting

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


class StatusNotifierWatcher:
    """Runs on a GLib main loop of its own thread; items() is safe from any thread."""

    def __init__(self, address):
        self._address = address
        self._lock = threading.Lock()
        self._items = []  # (bus name, object path), in registration order
        self._ready = threading.Event()
        self._failure = None
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._thread = threading.Thread(target=self._run, name="status-notifier-watcher", daemon=True)

    def start(self):
        self._thread.start()
        if not self._ready.wait(waiting.START * waiting.SCALE):
            raise waiting.Timeout("the StatusNotifierWatcher stand-in did not get its bus name")
        if self._failure:
            raise RuntimeError(self._failure)

    def stop(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(waiting.CHANGE * waiting.SCALE)

    def items(self):
        """Registered items as (bus name, object path)."""
        with self._lock:
            return list(self._items)

    # On the watcher's thread ---------------------------------------------

    def _run(self):
        self._context.push_thread_default()
        try:
            flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
            self._connection = Gio.DBusConnection.new_for_address_sync(self._address, flags, None, None)
            info = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML).interfaces[0]
            self._connection.register_object(OBJECT_PATH, info, self._on_call, self._on_get_property, None)
            self._connection.signal_subscribe(
                "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                None, Gio.DBusSignalFlags.NONE, self._on_name_owner_changed,
            )
            Gio.bus_own_name_on_connection(
                self._connection, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
                lambda *_: self._ready.set(), self._on_name_lost,
            )
        except GLib.Error as failure:
            self._failure = f"StatusNotifierWatcher stand-in: {failure.message}"
            self._ready.set()
            return
        self._loop.run()
        self._connection.close_sync(None)
        self._context.pop_thread_default()

    def _on_name_lost(self, *_):
        self._failure = f"the bus name {BUS_NAME} is taken"
        self._ready.set()

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            # Items name either their object path (ours: the sender's) or a bus name.
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            with self._lock:
                if item not in self._items:
                    self._items.append(item)
            invocation.return_value(None)
            self._emit("StatusNotifierItemRegistered", GLib.Variant("(s)", ("".join(item),)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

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
            self._emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", ("".join(item),)))

    def _emit(self, signal, parameters):
        self._connection.emit_signal(None, OBJECT_PATH, INTERFACE, signal, parameters)
