"""One running instance: a later start hands its arguments and working
directory to the running shell over the session bus, which brings its main
window to the front, and ends with status 0 without showing anything."""

import os
import shutil
import subprocess

import pytest
from gi.repository import Gio, GLib

from conftest import BINARY
from harness import processes, waiting
from harness.bus import connect, owner_process
from harness.bus_service import BusService
from test_mpris import playerctl  # noqa: F401 (fixture)

BUS_NAME = "ru.nelvmusic.desktop.SingleInstance"
OBJECT_PATH = "/ru/nelvmusic/desktop/SingleInstance"
INTERFACE = "org.SingleInstance.DBus"
METHOD = "ExecuteCallback"
INTERFACE_XML = f"""
<node>
  <interface name="{INTERFACE}">
    <method name="{METHOD}">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>
"""
ROLES = ("splash", "main", "mini-player")


class RecordingOwner(BusService):
    """Owns the shell's bus name in place of a running shell and records the calls it gets."""

    bus_name = BUS_NAME
    object_path = OBJECT_PATH
    interface_xml = INTERFACE_XML

    def __init__(self, address):
        super().__init__(address)
        self._calls = []

    def calls(self):
        with self._lock:
            return list(self._calls)

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        with self._lock:
            self._calls.append(parameters.unpack())
        invocation.return_value(None)


class SilentOwner(RecordingOwner):
    """Holds the name and takes the call, as a stuck instance would, and never answers it."""

    def __init__(self, address):
        super().__init__(address)
        self._held = []

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        with self._lock:
            self._calls.append(parameters.unpack())
        self._held.append(invocation)


class QuittingOwner(RecordingOwner):
    """An instance that quits while it is asked: it leaves the bus, and its name with it, unanswered."""

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        with self._lock:
            self._calls.append(parameters.unpack())
        self._loop.quit()  # the service's thread closes the connection as it ends


def start_second(env, args=(), cwd=None, remove_cwd=False):
    """Starts the shell as a later instance; remove_cwd deletes its working directory under it."""
    def delete_working_directory():
        os.rmdir(cwd)  # runs in the child after it has changed into cwd

    return subprocess.Popen([str(BINARY), *args], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                            preexec_fn=delete_working_directory if remove_cwd else None)


@pytest.fixture
def second(shell_env):
    """second(args=(), cwd=None, remove_cwd=False, env=None): a later start; killed at the end if still running."""
    started = []

    def start(args=(), cwd=None, remove_cwd=False, env=None):
        proc = start_second(shell_env if env is None else env, args, cwd, remove_cwd)
        started.append(proc)
        return proc

    yield start
    for proc in started:
        if proc.poll() is None:
            processes.kill_tree(proc)
        proc.stdout.close()
        proc.stderr.close()


def wait_exit_showing_nothing(proc, windows):
    """Waits for proc to end while checking that no window of it is ever on screen; returns its status."""
    def ended():
        for role in ROLES:
            window = windows.find(role, proc.pid)
            assert window is None or not window.viewable(), f"the later start showed its {role!r} window"
        return proc.poll() is not None

    waiting.wait_until(ended, waiting.START, f"the later start (pid {proc.pid}) to end")
    return proc.returncode


def ping(session_bus):
    """A round trip through the running shell's event loop, where GDBus answers property calls."""
    connection = connect(session_bus.address)
    try:
        connection.call_sync(BUS_NAME, OBJECT_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                             GLib.Variant("(s)", (INTERFACE,)), None, Gio.DBusCallFlags.NONE, -1, None)
    finally:
        connection.close_sync(None)


def minimise(window):
    """Iconifies the window as a taskbar does (ICCCM WM_CHANGE_STATE to IconicState)."""
    window._ask_window_manager("WM_CHANGE_STATE", [3, 0, 0, 0, 0])
    waiting.wait_until(lambda: "HIDDEN" in window.states(), waiting.CHANGE, "main to be minimised")


@pytest.mark.parametrize("before", ["closed to the tray", "minimised"])
def test_a_later_start_brings_main_to_the_front_and_exits_0_without_a_window(launch, second, windows, x_session,
                                                                             session_bus, before):
    first = launch()
    main = first.wait_handoff()
    if before == "closed to the tray":
        main.close()
        waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    else:
        minimise(main)
    mini = first.window("mini-player")

    proc = second(args=["--extra", "argument with spaces"])
    assert wait_exit_showing_nothing(proc, windows) == 0
    assert proc.stdout.read() == b"" and proc.stderr.read() == b""

    if before == "closed to the tray":
        waiting.wait_until(lambda: main.viewable() and first.focused("main"), waiting.CHANGE,
                           "the running shell's main window to be shown and focused")
    else:
        # The later start ended only after the running shell had handled its
        # call; a ping through the same bus and loop lets any window request
        # that followed reach the window manager before we look.
        ping(session_bus)
        x_session.display.sync()
        assert "HIDDEN" in main.states(), "a minimised main stays minimised"
        assert not first.focused("main")
    assert not mini.viewable(), "the mini-player is left alone"
    assert first.running()


@pytest.mark.parametrize("case", ["arguments", "deleted directory"])
def test_what_a_later_start_hands_to_the_running_instance(session_bus, second, windows, tmp_path, case):
    workdir = tmp_path / "started here"
    workdir.mkdir()
    with RecordingOwner(session_bus.address) as owner:
        if case == "arguments":
            # An argument that is not UTF-8 still goes out, converted.
            proc = second(args=["--flag", "two words", b"caf\xe9", ""], cwd=workdir)
            expected = ([str(BINARY), "--flag", "two words", "caf\ufffd", ""], str(workdir))
        else:
            proc = second(args=["x"], cwd=workdir, remove_cwd=True)
            expected = ([str(BINARY), "x"], "")
        assert wait_exit_showing_nothing(proc, windows) == 0
        assert owner.calls() == [expected]
    if case == "deleted directory":
        assert not workdir.exists()


def test_a_later_start_that_is_not_answered_says_so_and_one_whose_instance_quit_runs(session_bus, second, windows):
    connection = connect(session_bus.address)
    try:
        with SilentOwner(session_bus.address) as owner:
            proc = second(args=["--next"])
            assert wait_exit_showing_nothing(proc, windows) == 1
            assert b"did not answer within 5 s" in proc.stderr.read()
            assert len(owner.calls()) == 1
        with QuittingOwner(session_bus.address) as owner:
            proc = second(args=["--show-mini-player"])
            waiting.wait_until(lambda: owner_process(connection, BUS_NAME) == proc.pid, waiting.START,
                               "the later start to run as the instance once the one it asked had quit")
            assert len(owner.calls()) == 1
        # It starts as any first start does: its splash shows.
        waiting.wait_until(lambda: (window := windows.find("splash", proc.pid)) and window.viewable(),
                           waiting.START, "the later start's splash to show")
        assert proc.poll() is None
    finally:
        connection.close_sync(None)


def test_the_bus_object_and_a_call_with_a_wrong_body(shell, session_bus):
    main = shell.wait_handoff()
    main.close()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    connection = connect(session_bus.address)
    try:
        xml = connection.call_sync(BUS_NAME, OBJECT_PATH, "org.freedesktop.DBus.Introspectable", "Introspect", None,
                                   GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        node = Gio.DBusNodeInfo.new_for_xml(xml)
        interface = node.lookup_interface(INTERFACE)
        method = interface.lookup_method(METHOD)
        assert [(arg.name, arg.signature) for arg in method.in_args] == [("argv", "as"), ("cwd", "s")]
        assert not method.out_args
        assert {"org.freedesktop.DBus.Peer", "org.freedesktop.DBus.Properties"} <= {i.name for i in node.interfaces}

        for body in [GLib.Variant("(s)", ("x",)), GLib.Variant("(as)", (["x"],)),
                     GLib.Variant("(sas)", ("x", ["y"])), None]:
            with pytest.raises(GLib.Error) as error:
                connection.call_sync(BUS_NAME, OBJECT_PATH, INTERFACE, METHOD, body, None, Gio.DBusCallFlags.NONE,
                                     -1, None)
            assert Gio.DBusError.get_remote_error(error.value) == "org.freedesktop.DBus.Error.InvalidArgs"
        assert shell.running()
        assert not main.viewable(), "a refused call does not run the handoff"

        # A well-formed call is answered once main has been brought up.
        reply = connection.call_sync(BUS_NAME, OBJECT_PATH, INTERFACE, METHOD,
                                     GLib.Variant("(ass)", (["nelv"], "/")), None, Gio.DBusCallFlags.NONE, -1, None)
        assert reply.unpack() == ()
        waiting.wait_until(main.viewable, waiting.CHANGE, "main to be shown")
    finally:
        connection.close_sync(None)


def test_the_shell_is_one_client_of_the_session_bus(shell, session_bus, tray_of, playerctl):  # noqa: F811
    """Its names, its objects, the services it asks and the tray's library share one connection."""
    shell.wait_handoff()
    tray_of(shell)
    waiting.wait_until(lambda: playerctl("status") == "Paused", waiting.CHANGE, "the media player")
    connection = connect(session_bus.address)
    try:
        (names,) = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ListNames", None, GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE, -1,
                                        None).unpack()
        clients = [name for name in names if name.startswith(":") and owner_process(connection, name) == shell.pid]
        assert len(clients) == 1, clients
    finally:
        connection.close_sync(None)


def test_the_name_is_released_at_exit(shell, session_bus):
    shell.wait_handoff()
    connection = connect(session_bus.address)
    try:
        def owned():
            return connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", GLib.Variant("(s)", (BUS_NAME,)), GLib.VariantType("(b)"),
                                        Gio.DBusCallFlags.NONE, -1, None).unpack()[0]

        assert owned()
        shell.signal()
        assert shell.wait_exit() == 0
        assert not owned()
    finally:
        connection.close_sync(None)


@pytest.mark.parametrize("bus", ["none at all", "unreachable"])
def test_without_a_session_bus_every_start_runs_on_its_own(launch, shell_env, tmp_path, bus):
    env = {name: value for name, value in shell_env.items() if name != "DBUS_SESSION_BUS_ADDRESS"}
    if bus == "none at all":
        # No address in the environment, no bus socket in the runtime
        # directory and no dbus-launch on the PATH to start one for the display.
        no_tools = tmp_path / "empty-path"
        no_tools.mkdir()
        env["PATH"] = str(no_tools)
        assert shutil.which("dbus-launch", path=env["PATH"]) is None
    else:
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={tmp_path / 'no-bus-here'}"

    first = launch(env=env)
    first.wait_handoff()
    later = launch(env=env)
    later.wait_handoff()
    assert first.running() and later.running()


def test_a_session_bus_address_that_cannot_be_parsed_is_fatal(launch, shell_env, windows):
    shell = launch(env=dict(shell_env, DBUS_SESSION_BUS_ADDRESS="this is no address"))
    assert shell.wait_exit() == 101
    assert "this is no address" in shell.stderr()
    assert all(windows.find(role, shell.pid) is None for role in ROLES)
