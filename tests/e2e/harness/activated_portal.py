"""The desktop portal as the bus starts it on demand (its .service file names
this script): Inhibit and Notification on one object, each call written as a
JSON line to the file named by the first argument, so that the test sees what
a process of the bus's own was asked."""

import json
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from gi.repository import Gio  # noqa: E402

from harness.inhibit_services import PortalInhibit  # noqa: E402
from harness.notification_server import PortalNotifications  # noqa: E402


class ActivatedPortal(PortalInhibit):
    def __init__(self, address, record):
        super().__init__(address)
        self._record_file = record

    def _record(self, method, parameters, sender):
        arguments = super()._record(method, parameters, sender)
        with self._lock, open(self._record_file, "a") as record:
            print(json.dumps([method, arguments]), file=record, flush=True)
        return arguments

    def _subscribe(self, connection):
        super()._subscribe(connection)
        notification = Gio.DBusNodeInfo.new_for_xml(PortalNotifications.interface_xml).interfaces[0]
        connection.register_object(self.object_path, notification, self._on_notification_call, None, None)

    def _on_notification_call(self, connection, sender, path, interface, method, parameters, invocation):
        self._record(method, parameters, sender)
        invocation.return_value(None)


if __name__ == "__main__":
    import os

    portal = ActivatedPortal(os.environ["DBUS_STARTER_ADDRESS"], sys.argv[1])
    portal.start()
    threading.Event().wait()
