"""A desktop's backend of the portal's global shortcuts, standing in for those
that register shortcuts only through BindShortcuts (GNOME's, and any backend
behind xdg-desktop-portal 1.18 and later, which keeps CreateSession's
`shortcuts` option from it): it remembers what was bound across sessions, as
a desktop's settings do, and may refuse some ids, as a user may in its dialog."""

from gi.repository import GLib

from harness.bus_service import BusService

BUS_NAME = "org.freedesktop.impl.portal.desktop.nelvtest"
DESKTOP = "nelvtest"
INTERFACE = "org.freedesktop.impl.portal.GlobalShortcuts"
INTERFACE_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
  </interface>
</node>
"""
# How xdg-desktop-portal finds the backend: XDG_DESKTOP_PORTAL_DIR names a
# directory holding this file, and XDG_CURRENT_DESKTOP the desktop.
PORTAL_FILE = f"""[portal]
DBusName={BUS_NAME}
Interfaces={INTERFACE}
UseIn={DESKTOP}
"""


class ShortcutsBackend(BusService):
    """bind_requests() and sessions() are safe from any thread."""

    bus_name = BUS_NAME
    object_path = "/org/freedesktop/portal/desktop"
    interface_xml = INTERFACE_XML

    def __init__(self, address, refused=()):
        super().__init__(address)
        self._refused = set(refused)
        self._bound = {}  # id: description, kept from one session to the next
        self._bind_requests = []  # the ids each BindShortcuts asked for
        self._sessions = []

    def bind_requests(self):
        with self._lock:
            return [list(ids) for ids in self._bind_requests]

    def sessions(self):
        with self._lock:
            return list(self._sessions)

    def press(self, shortcut_id):
        """Activates and deactivates the shortcut in the latest session, as a key press does."""
        def emit():
            with self._lock:
                session = self._sessions[-1]
            for signal in ("Activated", "Deactivated"):
                self._emit(INTERFACE, signal, GLib.Variant("(osta{sv})", (session, shortcut_id, 0, {})))
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, emit)

    def _listed(self):
        return GLib.Variant("a(sa{sv})", [(shortcut_id, {"description": GLib.Variant("s", text)})
                                          for shortcut_id, text in self._bound.items()])

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "CreateSession":
            _, session, _, _ = parameters.unpack()
            with self._lock:
                self._sessions.append(session)
        elif method == "BindShortcuts":
            _, _, shortcuts, _, _ = parameters.unpack()
            with self._lock:
                self._bind_requests.append([shortcut_id for shortcut_id, _ in shortcuts])
                for shortcut_id, properties in shortcuts:
                    if shortcut_id not in self._refused:
                        self._bound[shortcut_id] = properties.get("description", "")
        elif method != "ListShortcuts":
            return super()._on_call(connection, sender, path, interface, method, parameters, invocation)
        with self._lock:
            listed = self._listed()
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": listed})))
