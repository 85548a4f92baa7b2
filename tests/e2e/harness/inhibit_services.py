"""Stand-ins for the desktop services that hold back suspend: the XDG desktop
portal's Inhibit, GNOME's session manager and the power-management interface.
Each records every call and keeps the inhibitors it granted, dropping those of
a client that leaves the bus, as the real services do."""

import itertools

from gi.repository import Gio, GLib

from harness.bus_service import BusService

PORTAL_REQUEST_XML = """
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
  </interface>
</node>
"""


class InhibitService(BusService):
    """calls() and held() are safe from any thread. held() maps each granted
    inhibitor's handle to the arguments of its Inhibit call."""

    def __init__(self, address):
        super().__init__(address)
        self._calls = []  # (method, arguments, sender)
        self._held = {}  # handle -> (sender, arguments)
        self._handles = itertools.count(1)

    def calls(self, method=None):
        with self._lock:
            return [call for call in self._calls if method is None or call[0] == method]

    def held(self):
        with self._lock:
            return {handle: arguments for handle, (_, arguments) in self._held.items()}

    # On the service's thread ---------------------------------------------

    def _record(self, method, parameters, sender):
        arguments = parameters.unpack() if parameters is not None else ()
        with self._lock:
            self._calls.append((method, arguments, sender))
        return arguments

    def _grant(self, handle, sender, arguments):
        with self._lock:
            self._held[handle] = (sender, arguments)

    def _drop(self, handle):
        with self._lock:
            return self._held.pop(handle, None) is not None

    def _subscribe(self, connection):
        connection.signal_subscribe(
            "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            None, Gio.DBusSignalFlags.NONE, self._on_name_owner_changed,
        )

    def _on_name_owner_changed(self, connection, sender, path, interface, signal, parameters):
        name, _old, new = parameters.unpack()
        if new:
            return
        with self._lock:
            for handle in [handle for handle, (owner, _) in self._held.items() if owner == name]:
                del self._held[handle]


class CookieInhibitService(InhibitService):
    """An interface whose inhibit method answers a cookie that its uninhibit method takes back.
    With failures=[error name, ...] it answers its first inhibit calls with those errors, one each."""

    inhibit = "Inhibit"
    uninhibit = None

    def __init__(self, address, failures=()):
        super().__init__(address)
        self._failures = list(failures)

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        arguments = self._record(method, parameters, sender)
        if method == self.inhibit and self._failures:
            error = self._failures.pop(0)
            invocation.return_dbus_error(error, f"{self.bus_name} failed this once")
        elif method == self.inhibit:
            cookie = next(self._handles)
            self._grant(cookie, sender, arguments)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == self.uninhibit:
            self._drop(arguments[0])
            invocation.return_value(None)
        else:
            super()._on_call(connection, sender, path, interface, method, parameters, invocation)


class GnomeSessionManager(CookieInhibitService):
    bus_name = "org.gnome.SessionManager"
    object_path = "/org/gnome/SessionManager"
    uninhibit = "Uninhibit"
    interface_xml = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg name="app_id" type="s" direction="in"/><arg name="toplevel_xid" type="u" direction="in"/>
      <arg name="reason" type="s" direction="in"/><arg name="flags" type="u" direction="in"/>
      <arg name="inhibit_cookie" type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg name="inhibit_cookie" type="u" direction="in"/></method>
  </interface>
</node>
"""


class PowerManagement(CookieInhibitService):
    bus_name = "org.freedesktop.PowerManagement"
    object_path = "/org/freedesktop/PowerManagement/Inhibit"
    uninhibit = "UnInhibit"
    interface_xml = """
<node>
  <interface name="org.freedesktop.PowerManagement.Inhibit">
    <method name="Inhibit">
      <arg name="application" type="s" direction="in"/><arg name="reason" type="s" direction="in"/>
      <arg name="cookie" type="u" direction="out"/>
    </method>
    <method name="UnInhibit"><arg name="cookie" type="u" direction="in"/></method>
  </interface>
</node>
"""


class PowerDevilPolicyAgent(CookieInhibitService):
    """KDE's power management daemon, which KDE's portal backend asks for inhibitors."""

    bus_name = "org.kde.Solid.PowerManagement"
    object_path = "/org/kde/Solid/PowerManagement/PolicyAgent"
    inhibit = "AddInhibition"
    uninhibit = "ReleaseInhibition"
    interface_xml = """
<node>
  <interface name="org.kde.Solid.PowerManagement.PolicyAgent">
    <method name="AddInhibition">
      <arg name="types" type="u" direction="in"/><arg name="appName" type="s" direction="in"/>
      <arg name="reason" type="s" direction="in"/><arg name="cookie" type="u" direction="out"/>
    </method>
    <method name="ReleaseInhibition"><arg name="cookie" type="u" direction="in"/></method>
  </interface>
</node>
"""


class PortalInhibit(InhibitService):
    """The portal's Inhibit: each inhibitor is a Request object that Close ends.
    With refuse=True it answers as a portal without an Inhibit backend does."""

    bus_name = "org.freedesktop.portal.Desktop"
    object_path = "/org/freedesktop/portal/desktop"
    interface_xml = """
<node>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit">
      <arg name="window" type="s" direction="in"/><arg name="flags" type="u" direction="in"/>
      <arg name="options" type="a{sv}" direction="in"/><arg name="handle" type="o" direction="out"/>
    </method>
  </interface>
</node>
"""

    def __init__(self, address, refuse=False):
        super().__init__(address)
        self._refuse = refuse
        self._registrations = {}

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method != "Inhibit":
            return super()._on_call(connection, sender, path, interface, method, parameters, invocation)
        arguments = self._record(method, parameters, sender)
        if self._refuse:
            return invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod",
                                                "No such interface “org.freedesktop.portal.Inhibit”")
        token = arguments[2].get("handle_token", f"t{next(self._handles)}")
        handle = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"
        info = Gio.DBusNodeInfo.new_for_xml(PORTAL_REQUEST_XML).interfaces[0]
        self._registrations[handle] = connection.register_object(handle, info, self._on_request_call, None, None)
        self._grant(handle, sender, arguments)
        invocation.return_value(GLib.Variant("(o)", (handle,)))

    def _on_request_call(self, connection, sender, path, interface, method, parameters, invocation):
        self._record(method, parameters, sender)
        self._drop(path)
        registration = self._registrations.pop(path, None)
        if registration is not None:
            connection.unregister_object(registration)
        invocation.return_value(None)
