"""The update flow's message dialogs as a user meets them: read through the
accessibility bus (at-spi), answered with the keyboard.

An at-spi bus launcher runs on the test session bus; a program started
without NO_AT_BRIDGE then exposes its widgets there. Dialogs are found as
top-level X windows of the program's process (title, window id) and their
texts and buttons as the alert's accessible children.
"""

import atexit
import os
import subprocess

from gi.repository import Gio, GLib
from Xlib import X, Xatom, error

from harness import processes, waiting
from harness.bus import connect

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class AccessibilityBus:
    def __init__(self, workdir, env):
        self.workdir = workdir
        self.env = env  # DISPLAY and DBUS_SESSION_BUS_ADDRESS of the test session
        self.address = None
        self._launcher = None

    def start(self):
        runtime = self.workdir / "a11y-runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self._launcher = processes.start([LAUNCHER, "--launch-immediately"],
                                         dict(self.env, XDG_RUNTIME_DIR=str(runtime)),
                                         self.workdir / "at-spi.log")
        bus = connect(self.env["DBUS_SESSION_BUS_ADDRESS"])

        def address():
            try:
                reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                      GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000, None)
            except GLib.Error:
                return None
            return reply.unpack()[0] or None

        self.address = waiting.wait_until(address, waiting.START, "the accessibility bus")
        bus.close_sync(None)
        # Atspi connects once, on first use, to the bus this names.
        os.environ["AT_SPI_BUS_ADDRESS"] = self.address

    def stop(self):
        if self._launcher is not None:
            processes.kill_tree(self._launcher)


_shared = None


def shared_accessibility_bus(workdir, env):
    """The one accessibility bus of this test process, started on first use.

    Atspi connects to a bus once per process, so every module of the suite
    must use the same one; it ends with the process.
    """
    global _shared
    if _shared is None:
        workdir.mkdir(parents=True, exist_ok=True)
        _shared = AccessibilityBus(workdir, env)
        _shared.start()
        atexit.register(_shared.stop)
    return _shared


def _atspi():
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    return Atspi


class Dialog:
    def __init__(self, xid, title, texts, buttons):
        self.xid = xid
        self.title = title
        self.texts = texts  # the non-empty labels, in order
        self.buttons = buttons

    @property
    def message(self):
        return self.texts[0] if self.texts else None

    def __repr__(self):
        return f"<Dialog {self.title!r} {self.texts!r} {self.buttons!r}>"


class Dialogs:
    """The message dialogs a process shows, and the keys a user answers them with."""

    def __init__(self, x_session):
        self._session = x_session
        self._d = x_session.display

    def _dialog_windows(self, pid):
        """(xid, title) of the process's mapped top-level windows of the dialog type."""
        root = self._d.screen().root
        atom_pid = self._session.atom("_NET_WM_PID")
        atom_type = self._session.atom("_NET_WM_WINDOW_TYPE")
        dialog_type = self._session.atom("_NET_WM_WINDOW_TYPE_DIALOG")
        found = []
        pending = list(root.query_tree().children)
        while pending:
            window = pending.pop()
            try:
                pending.extend(window.query_tree().children)
                owner = window.get_full_property(atom_pid, Xatom.CARDINAL)
                if owner is None or owner.value[0] != pid:
                    continue
                kind = window.get_full_property(atom_type, Xatom.ATOM)
                if kind is None or dialog_type not in kind.value:
                    continue
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                name = window.get_full_property(self._session.atom("_NET_WM_NAME"), self._session.atom("UTF8_STRING"))
                found.append((window.id, name.value.decode() if name is not None else None))
            except error.BadWindow:
                continue
        return found

    @staticmethod
    def _alerts(pid):
        """The texts and buttons of each alert of the process, as at-spi shows them now."""
        Atspi = _atspi()
        desktop = Atspi.get_desktop(0)
        alerts = []
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                app.clear_cache()
                for j in range(app.get_child_count()):
                    window = app.get_child_at_index(j)
                    if window is None or window.get_role() != Atspi.Role.ALERT:
                        continue
                    texts, buttons = [], []
                    pending = [window]
                    while pending:
                        node = pending.pop(0)
                        for k in range(node.get_child_count()):
                            child = node.get_child_at_index(k)
                            if child is None:
                                continue
                            if child.get_role() == Atspi.Role.LABEL and child.get_name():
                                texts.append(child.get_name())
                            elif child.get_role() == Atspi.Role.PUSH_BUTTON:
                                buttons.append(child.get_name())
                            pending.append(child)
                    alerts.append((texts, buttons))
            except GLib.Error:
                continue  # the application or a widget went away meanwhile
        return alerts

    def open(self, pid):
        """The dialogs the process shows now. Each is matched to its alert in the order both list them."""
        windows = self._dialog_windows(pid)
        if not windows:
            return []
        alerts = self._alerts(pid)
        if len(alerts) != len(windows):
            return None  # one side has not caught up yet
        return [Dialog(xid, title, texts, buttons) for (xid, title), (texts, buttons) in zip(windows, alerts)]

    def wait_one(self, pid, timeout=waiting.LOAD):
        """Waits until the process shows exactly one dialog whose texts have arrived; returns it."""
        def one():
            found = self.open(pid)
            return found[0] if found and len(found) == 1 and found[0].texts else None

        return waiting.wait_until(one, timeout, f"one dialog of process {pid}")

    def wait_gone(self, pid, xid, timeout=waiting.CHANGE):
        waiting.wait_until(lambda: all(x != xid for x, _ in self._dialog_windows(pid)), timeout,
                           f"dialog 0x{xid:x} to close")

    def answer(self, dialog, *keys):
        """Brings the dialog to the front as a click on it would and presses keys, e.g. "Return", "alt+n"."""
        env = self._session.env
        subprocess.run(["xdotool", "windowactivate", "--sync", str(dialog.xid)], env=env, check=True,
                       timeout=waiting.CHANGE * waiting.SCALE)
        self._session.press(*keys)
