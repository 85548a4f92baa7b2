"""A private session bus: dbus-daemon with a configuration of our own, so that
nothing on the test bus is activated from the system's service files (only,
where a test asks, from a directory of its own)."""

import shutil
import subprocess
import tempfile
from pathlib import Path

from gi.repository import Gio, GLib

from harness import processes, waiting

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
{service_dir}</busconfig>
"""


class SessionBus:
    def __init__(self, workdir, base_env, service_dir=None):
        """service_dir: where the bus finds the .service files of the services it may start."""
        self.workdir = workdir
        self.base_env = base_env
        self.service_dir = service_dir
        self.address = None
        self._daemon = None
        self._socket_dir = None

    def start(self):
        # A socket's name has room for 107 bytes: a test's own folder under
        # pytest's (a worker's, with a long test name) can be longer, so the
        # socket goes into a short folder of its own.
        self._socket_dir = Path(tempfile.mkdtemp(prefix="nelv-bus-"))
        config = self.workdir / "bus.conf"
        services = f"  <servicedir>{self.service_dir}</servicedir>\n" if self.service_dir else ""
        config.write_text(BUS_CONFIG.format(dir=self._socket_dir, service_dir=services))
        self._daemon = processes.start(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            self.base_env, self.workdir / "dbus.log", stdout=subprocess.PIPE,
        )
        self.address = processes.read_line(self._daemon.stdout, waiting.START, "the session bus address")

    @property
    def pids(self):
        """The bus's own process."""
        return {self._daemon.pid} if self._daemon is not None else set()

    def stop(self):
        if self._daemon is not None:
            processes.stop(self._daemon)
            self._daemon.stdout.close()
            shutil.rmtree(self._socket_dir, ignore_errors=True)


def connect(address):
    """A client connection to the bus at address, as a program on the session bus has."""
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def name_has_owner(connection, name):
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"), 0, -1, None)
    return reply.unpack()[0]


def owned_on(address, name):
    """Whether name has an owner on the bus at address, asked on a connection of its own."""
    connection = connect(address)
    try:
        return name_has_owner(connection, name)
    finally:
        connection.close_sync(None)


def owner_process(connection, name):
    """The process that owns name on the bus; None when nobody does."""
    try:
        (pid,) = connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
            GLib.Variant("(s)", (name,)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000, None,
        ).unpack()
        return pid
    except GLib.Error:
        return None  # the name went away meanwhile


def wait_name(connection, name, proc, log):
    """Waits until proc owns name on the bus; fails at once when proc ends first."""
    def owned_or_ended():
        if proc.poll() is not None:
            raise RuntimeError(f"{proc.args[0]} ended with {proc.returncode}; see {log}")
        return name_has_owner(connection, name)

    waiting.wait_until(owned_or_ended, waiting.START, f"{name} on the session bus")
