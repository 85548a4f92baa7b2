"""The shell's media player as the desktop's widgets reach it: plain D-Bus calls
and property reads, Debian's playerctl, and the signals seen on the test
session bus. The tests' modules import the fixtures from here."""

import subprocess
import threading

import pytest
from gi.repository import Gio, GLib

from harness import waiting

PLAYER = "org.mpris.MediaPlayer2.nelvmusic"
PATH = "/org/mpris/MediaPlayer2"
ROOT = "org.mpris.MediaPlayer2"
PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player"


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


class Signals:
    """The arguments of every signal of one interface and member seen on the bus while it listens."""

    def __init__(self, address, interface, member):
        self._address = address
        self._match = (interface, member)
        self._lock = threading.Lock()
        self._seen = []
        self._ready = threading.Event()
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._thread = threading.Thread(target=self._run, name=f"signals-{member}", daemon=True)

    def __enter__(self):
        self._thread.start()
        assert self._ready.wait(waiting.START * waiting.SCALE), "the signal listener did not start"
        return self

    def __exit__(self, *_):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(waiting.CHANGE * waiting.SCALE)

    def seen(self):
        with self._lock:
            return list(self._seen)

    def _add(self, *args):
        with self._lock:
            self._seen.append(args[5].unpack())

    def _run(self):
        self._context.push_thread_default()
        connection = connect(self._address)
        connection.signal_subscribe(None, *self._match, None, None, Gio.DBusSignalFlags.NONE, self._add)
        # A round trip, so that the bus has the match rule before anyone relies on it.
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                             None, None, Gio.DBusCallFlags.NONE, -1, None)
        self._ready.set()
        self._loop.run()
        connection.close_sync(None)
        self._context.pop_thread_default()


@pytest.fixture
def bus_names(session_bus):
    """Every well-known name that is taken on the bus during the test, checked for the engine's own player."""
    with Signals(session_bus.address, "org.freedesktop.DBus", "NameOwnerChanged") as changes:
        connection = connect(session_bus.address)
        listed = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "ListNames", None, GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE, -1,
                                      None).unpack()[0]
        connection.close_sync(None)
        yield
        names = set(listed) | {name for name, _, owner in changes.seen() if owner}
        webkit = [name for name in names if "webkit" in name.lower()]
        assert not webkit, f"the web engine published a player of its own: {webkit}"


@pytest.fixture
def playerctl(session_bus):
    env = {"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": session_bus.address, "LANG": "C.UTF-8"}

    def run(*args):
        result = subprocess.run(["playerctl", *args], env=env, capture_output=True, text=True,
                                timeout=waiting.CHANGE * waiting.SCALE)
        return result.stdout.strip()

    return run


@pytest.fixture
def player(session_bus):
    """Calls and property reads on the shell's player object."""
    connection = connect(session_bus.address)

    class Player:
        def call(self, interface, method, parameters=None):
            connection.call_sync(PLAYER, PATH, interface, method, parameters, None, Gio.DBusCallFlags.NONE, -1,
                                 None)

        def set(self, interface, name, value):
            """Sets a property to a GLib.Variant; raises GLib.Error as the player answers."""
            connection.call_sync(PLAYER, PATH, "org.freedesktop.DBus.Properties", "Set",
                                 GLib.Variant("(ssv)", (interface, name, value)), None, Gio.DBusCallFlags.NONE, -1,
                                 None)

        def get(self, interface, name):
            reply = connection.call_sync(PLAYER, PATH, "org.freedesktop.DBus.Properties", "Get",
                                         GLib.Variant("(ss)", (interface, name)), GLib.VariantType("(v)"),
                                         Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]

        def metadata(self):
            return self.get(PLAYER_INTERFACE, "Metadata")

    yield Player()
    connection.close_sync(None)


def ready(shell, site):
    """Waits until the shell has handed over to main and the site's page has loaded; returns main."""
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    return main


def wait_track(player, expected):
    def shown():
        metadata = player.metadata()
        found = (metadata.get("xesam:title"), (metadata.get("xesam:artist") or [None])[0], metadata.get("xesam:album"))
        return metadata if found == expected else None

    return waiting.wait_until(shown, waiting.CHANGE, f"the player's metadata to show {expected}")


def wait_status(playerctl, status):
    waiting.wait_until(lambda: playerctl("status") == status, waiting.CHANGE, f"the player to be {status}")


def bridge_calls(site):
    return [event["method"] for event in sorted(site.events("bridge"), key=lambda event: event["preciseAt"])]
