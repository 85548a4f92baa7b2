"""A notification server on the test bus, standing in for the desktop's
(org.freedesktop.Notifications): it records every Notify and answers ids as a
real server does, the replaced one's id for a replacement."""

import itertools

from gi.repository import GLib

from harness.bus_service import BusService

INTERFACE_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/><arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/><arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/><arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/><arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/><arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/><arg name="spec_version" type="s" direction="out"/>
    </method>
  </interface>
</node>
"""


class NotificationServer(BusService):
    """notifications() is safe from any thread: each Notify as a dict of its
    arguments, with the id it was answered."""

    bus_name = "org.freedesktop.Notifications"
    object_path = "/org/freedesktop/Notifications"
    interface_xml = INTERFACE_XML

    def __init__(self, address, capabilities=("body", "body-markup")):
        super().__init__(address)
        self._notifications = []
        self._ids = itertools.count(1)
        self._capabilities = list(capabilities)

    def notifications(self):
        with self._lock:
            return list(self._notifications)

    # On the server's thread ----------------------------------------------

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, _, expire_timeout = parameters.unpack()
            # Unpacked apart: a plain unpack turns the image's pixels into a list of ints.
            hints = {key: parameters[6][key] for key in parameters[6].keys()}
            image = hints.pop("image-data", None)
            notification_id = replaces_id or next(self._ids)
            with self._lock:
                self._notifications.append({
                    "app_name": app_name, "replaces_id": replaces_id, "app_icon": app_icon, "summary": summary,
                    "body": body, "actions": actions, "hints": hints, "expire_timeout": expire_timeout,
                    "image": image[:6] + (len(image[6]),) if image else None, "id": notification_id,
                })
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self._capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        else:
            super()._on_call(connection, sender, path, interface, method, parameters, invocation)


class PortalNotifications(BusService):
    """The desktop portal's Notification, for a session that has no notification
    server of its own: added() lists each AddNotification as (id, fields)."""

    bus_name = "org.freedesktop.portal.Desktop"
    object_path = "/org/freedesktop/portal/desktop"
    interface_xml = """
<node>
  <interface name="org.freedesktop.portal.Notification">
    <method name="AddNotification">
      <arg name="id" type="s" direction="in"/><arg name="notification" type="a{sv}" direction="in"/>
    </method>
    <method name="RemoveNotification"><arg name="id" type="s" direction="in"/></method>
  </interface>
</node>
"""

    def __init__(self, address):
        super().__init__(address)
        self._added = []

    def added(self):
        with self._lock:
            return list(self._added)

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "AddNotification":
            with self._lock:
                self._added.append(parameters.unpack())
        invocation.return_value(None)
