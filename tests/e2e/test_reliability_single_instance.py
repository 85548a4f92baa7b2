"""The single-instance object under bad calls and many starts: malformed calls
get D-Bus errors and the running shell keeps serving; a long row of second
starts each end with status 0 and leave the first instance healthy, without
growth in its memory or file descriptors.

NELV_RELIABILITY_STARTS sets how many second starts the row has (20 by
default; the reliability report's run used 1000)."""

import os
import socket
import subprocess
import time

import pytest
from gi.repository import Gio, GLib

from conftest import BINARY
from harness import waiting
from harness.bus import connect

BUS_NAME = "ru.nelvmusic.desktop.SingleInstance"
OBJECT_PATH = "/ru/nelvmusic/desktop/SingleInstance"
INTERFACE = "org.SingleInstance.DBus"
METHOD = "ExecuteCallback"
STARTS = int(os.environ.get("NELV_RELIABILITY_STARTS", "20"))


def call(connection, body, method=METHOD, interface=INTERFACE, timeout_ms=60000):
    return connection.call_sync(BUS_NAME, OBJECT_PATH, interface, method, body, None, Gio.DBusCallFlags.NONE,
                                timeout_ms, None)


def handoff_body(argv=("nelv",), cwd="/"):
    return GLib.Variant("(ass)", (list(argv), cwd))


def proc_status(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def settled_fd_count(pid, quiet=2.0):
    """The descriptor count once it has held still for `quiet` seconds: WebKit
    starts helper processes of its own accord for a while after a load, and
    each brings descriptors that no handoff is to blame for."""
    history = []

    def still():
        history.append((time.monotonic(), fd_count(pid)))
        while history[0][0] < history[-1][0] - quiet:
            history.pop(0)
        held = history[-1][0] - history[0][0] >= quiet * 0.9 and len({count for _, count in history}) == 1
        return held and history[-1][1]

    return waiting.wait_until(still, waiting.LOAD, "the descriptor count to settle", interval=0.1)


@pytest.fixture
def running(launch, session_bus):
    """A first instance with main shown, and a bus connection to call it."""
    shell = launch()
    main = shell.wait_handoff()
    connection = connect(session_bus.address)
    yield shell, main, connection
    connection.close_sync(None)


def hide(main):
    main.close()  # its close button hides it to the tray
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")


def assert_serving(shell, main, connection):
    """The shell answers a well-formed handoff by showing main again."""
    hide(main)
    assert call(connection, handoff_body()).unpack() == ()
    waiting.wait_until(main.viewable, waiting.CHANGE, "main to come back after a handoff")
    assert shell.running()


@pytest.mark.parametrize("body, method, interface, error", [
    (GLib.Variant("(s)", ("only a directory",)), METHOD, INTERFACE, "InvalidArgs"),
    (GLib.Variant("(as)", (["nelv"],)), METHOD, INTERFACE, "InvalidArgs"),
    (GLib.Variant("(assi)", (["nelv"], "/", 1)), METHOD, INTERFACE, "InvalidArgs"),
    (GLib.Variant("(ai)", ([1, 2],)), METHOD, INTERFACE, "InvalidArgs"),
    (GLib.Variant("(ss)", ("nelv", "/")), METHOD, INTERFACE, "InvalidArgs"),
    (None, METHOD, INTERFACE, "InvalidArgs"),
    (handoff_body(), "ExecuteCallbacks", INTERFACE, "UnknownMethod"),
    # GLib answers UnknownMethod here; newer releases say UnknownInterface.
    (handoff_body(), METHOD, "org.SingleInstance.Other", "UnknownMethod UnknownInterface"),
], ids=["s", "as", "assi", "ai", "ss", "empty", "unknown method", "unknown interface"])
def test_a_malformed_call_gets_a_dbus_error(running, body, method, interface, error):
    shell, main, connection = running
    with pytest.raises(GLib.Error) as raised:
        call(connection, body, method=method, interface=interface)
    name = Gio.DBusError.get_remote_error(raised.value).removeprefix("org.freedesktop.DBus.Error.")
    assert name in error.split()
    assert_serving(shell, main, connection)


def test_a_huge_argument_list_is_served(running):
    shell, main, connection = running
    hide(main)
    argv = [f"--argument-{i:06d}-" + "x" * 80 for i in range(100_000)]  # about 10 MB
    assert call(connection, handoff_body(argv, "/" + "d" * 100_000)).unpack() == ()
    waiting.wait_until(main.viewable, waiting.CHANGE, "main to come back after a huge handoff")
    assert_serving(shell, main, connection)


def raw_message(message, serial):
    message.set_serial(serial)
    return message.to_blob(Gio.DBusCapabilityFlags.NONE)


def raw_client(address):
    """A bus connection without a client library: authenticated, said Hello, nothing checked on our side."""
    path = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))["path"]
    raw = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    raw.settimeout(waiting.CHANGE * waiting.SCALE)
    raw.connect(path)
    raw.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
    assert raw.recv(4096).startswith(b"OK "), "the bus takes the client"
    hello = Gio.DBusMessage.new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "Hello")
    raw.sendall(b"BEGIN\r\n" + raw_message(hello, 1))
    return raw


@pytest.mark.parametrize("text", ["valid", "invalid"])
def test_invalid_utf8_never_reaches_the_shell(running, session_bus, text):
    # A client library will not send it, so the call is written by hand on
    # the bus socket: the bus checks every string and drops the sender. The
    # same call with valid text shows that the hand-written path works.
    shell, main, connection = running
    marker = b"UTF8-MARKER"
    handoff = Gio.DBusMessage.new_method_call(BUS_NAME, OBJECT_PATH, INTERFACE, METHOD)
    handoff.set_body(handoff_body(["nelv", marker.decode()], marker.decode()))
    blob = raw_message(handoff, 2)
    if text == "invalid":
        blob = blob.replace(marker, b"\xff\xfe-bad-\xc3\x28\xc0\x80")  # same length
    hide(main)
    with raw_client(session_bus.address) as raw:
        raw.sendall(blob)
        if text == "valid":
            waiting.wait_until(main.viewable, waiting.CHANGE, "main to come back after the hand-written call")
            return
        while raw.recv(65536):  # until the bus closes the connection
            pass
    assert not main.viewable(), "the call never reached the shell"
    assert_serving(shell, main, connection)


def test_many_second_starts_leave_the_first_instance_as_it_was(running, shell_env, tmp_path):
    shell, main, connection = running

    def second_start():
        result = subprocess.run([str(BINARY), "--second", "start"], env=shell_env, cwd=tmp_path,
                                capture_output=True, timeout=waiting.START * waiting.SCALE)
        assert result.returncode == 0, result.stderr.decode(errors="replace")

    for _ in range(10):  # warm-up: the first handoffs allocate what later ones reuse
        second_start()
    fds = settled_fd_count(shell.pid)
    rss = proc_status(shell.pid, "VmRSS")
    started = time.monotonic()
    for _ in range(STARTS):
        second_start()
    elapsed = time.monotonic() - started
    assert shell.running() and main.viewable()
    assert_serving(shell, main, connection)
    grown_rss, grown_fds = proc_status(shell.pid, "VmRSS") - rss, settled_fd_count(shell.pid) - fds
    print(f"{STARTS} second starts in {elapsed:.0f} s: first instance's VmRSS {grown_rss:+d} KiB, "
          f"descriptors {grown_fds:+d}")
    assert grown_fds <= 0
    assert grown_rss < 4096 + STARTS, "a handoff costs no lasting memory"
