"""Driving a shell's tray icon as a desktop panel does: find the item it
registered with the StatusNotifierWatcher stand-in, read its properties, list
its menu through com.canonical.dbusmenu and send "clicked" events to entries."""

import time

from gi.repository import Gio, GLib

from harness import waiting
from harness.bus import connect, owner_process

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
CALL_TIMEOUT_MS = 10000


class MenuEntry:
    def __init__(self, entry_id, properties):
        self.id = entry_id
        self.properties = properties

    @property
    def kind(self):
        if self.properties.get("type") == "separator":
            return "separator"
        return "check" if self.properties.get("toggle-type") == "checkmark" else "normal"

    @property
    def label(self):
        return self.properties.get("label")

    @property
    def checked(self):
        return self.properties.get("toggle-state") == 1

    def __repr__(self):
        return f"<{self.kind} {self.label!r}{' checked' if self.checked else ''}>"


class TrayItem:
    """The tray item of one shell process, as the panel sees it."""

    def __init__(self, bus_address, bus_name, object_path):
        self._bus = connect(bus_address)
        self.bus_name = bus_name
        self.object_path = object_path

    def close(self):
        self._bus.close_sync(None)

    def _call(self, path, interface, method, parameters, reply_type):
        reply = self._bus.call_sync(
            self.bus_name, path, interface, method, parameters,
            GLib.VariantType(reply_type) if reply_type else None,
            Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None,
        )
        return reply.unpack() if reply is not None else None

    def property(self, name):
        (value,) = self._call(self.object_path, PROPERTIES_INTERFACE, "Get",
                              GLib.Variant("(ss)", (ITEM_INTERFACE, name)), "(v)")
        return value

    def menu_path(self):
        return self.property("Menu")

    def entries(self):
        """The menu's top-level entries in order (the panel's view, separators included)."""
        _revision, (_root, _props, children) = self._call(
            self.menu_path(), MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))"
        )
        return [MenuEntry(child_id, props) for child_id, props, _grandchildren in children]

    def entry(self, label):
        matching = [entry for entry in self.entries() if entry.label == label]
        if len(matching) != 1:
            raise AssertionError(f"expected one menu entry {label!r}, found {self.entries()}")
        return matching[0]

    def click(self, label):
        """Activates an entry exactly as a panel does when the user clicks it."""
        entry = self.entry(label)
        self._call(self.menu_path(), MENU_INTERFACE, "Event",
                   GLib.Variant("(isvu)", (entry.id, "clicked", GLib.Variant("i", 0), int(time.time()))), None)

    def scroll(self, delta, orientation="vertical"):
        """Turns the wheel over the icon as a panel reports it: KDE in wheel angles (120 a notch), GNOME's
        AppIndicator extension in notches, negative upwards."""
        self._call(self.object_path, ITEM_INTERFACE, "Scroll", GLib.Variant("(is)", (delta, orientation)), None)

    def middle_click(self):
        """A middle click on the icon, which panels send as SecondaryActivate."""
        self._call(self.object_path, ITEM_INTERFACE, "SecondaryActivate", GLib.Variant("(ii)", (0, 0)), None)

    def wait_checked(self, label, checked, timeout=waiting.CHANGE):
        return waiting.wait_until(lambda: self.entry(label).checked == checked, timeout,
                                  f"the tray entry {label!r} to be {'checked' if checked else 'unchecked'}")


def wait_tray_item(watcher, bus_address, shell, timeout=waiting.LOAD):
    """Waits until the shell's process has registered a tray item; returns it.

    The tray comes after the three web views, which take long on a loaded machine."""
    bus = connect(bus_address)
    seen = []

    def registered():
        seen[:] = [(item, owner_process(bus, item[0])) for item in watcher.items()]
        return next((item for item, pid in seen if pid == shell.pid), None)

    try:
        bus_name, object_path = waiting.wait_until(registered, timeout, f"shell {shell.pid} to register a tray item")
    except waiting.Timeout as timeout_error:
        raise waiting.Timeout(f"{timeout_error}; registered items and their processes: {seen}") from None
    finally:
        bus.close_sync(None)
    return TrayItem(bus_address, bus_name, object_path)
