"""A KDE Plasma Wayland session of our own, headless: kwin_wayland on a virtual
output with XWayland, a private session bus on which KWin serves KDE's global
shortcut registry (org.kde.kglobalaccel runs inside KWin), and the XDG desktop
portal with its KDE backend."""

import configparser
import os
import select
import shutil
import shlex
import time
from pathlib import Path

from gi.repository import Gio, GLib
from Xlib import display

from harness import bus, waiting
from harness.wayland_session import WaylandSession

SCREEN = (1920, 1080)
SOCKET = "wayland-nelv"
SERVICES = Path("/usr/share/dbus-1/services")
REGISTRY = "org.kde.kglobalaccel"
PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_KDE = "org.freedesktop.impl.portal.desktop.kde"


def service_executable(name):
    """The program a D-Bus service file starts for name: where the package put it."""
    config = configparser.ConfigParser(interpolation=None)
    path = SERVICES / f"{name}.service"
    if not config.read(path):
        raise RuntimeError(f"no D-Bus service file {path}: is its package installed (scripts/install-deps)?")
    return config["D-BUS Service"]["Exec"].split()[0]


class KWinSession(WaylandSession):
    socket = SOCKET
    desktop = "KDE"

    def __init__(self, workdir, base_env, scale=1, x11_self_scale=None):
        """scale: the virtual output's; x11_self_scale: KDE's "Legacy applications (X11): Apply
        scaling themselves" at that scale (kwinrc's [Xwayland] Scale), else X11 windows are scaled up."""
        super().__init__(workdir, base_env)
        self.scale = scale
        self.x11_self_scale = x11_self_scale
        self._kwin = None

    @property
    def env(self):
        """The environment of KDE's own programs in this session."""
        return dict(super().env, QT_QPA_PLATFORM="wayland")

    def start(self):
        self._prepare()
        if self.x11_self_scale:
            (self.home / ".config" / "kwinrc").write_text(f"[Xwayland]\nScale={self.x11_self_scale}\n")
        self._start_kwin()
        self.display = display.Display(self.display_name)
        # The portal asks its backend for each interface at its start, so the backend comes first.
        self._start_helper(service_executable(PORTAL_KDE), PORTAL_KDE, "portal-kde.log")
        self._start_helper(service_executable(PORTAL), PORTAL, "portal.log")

    def _start_kwin(self):
        # Debian gives kwin_wayland the file capability CAP_SYS_RESOURCE, which a
        # container's bounding set may lack: exec then fails with EPERM. A copy
        # carries no capability; KWin only uses it to raise its own limits.
        kwin = self.workdir / "kwin_wayland"
        shutil.copyfile(shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland", kwin)
        kwin.chmod(0o755)
        # KWin starts the programs named after its options once XWayland runs,
        # with DISPLAY set: this one tells us which display that is.
        ready = self.workdir / "kwin-display"
        report = self.workdir / "report-display"
        report.write_text(f'#!/bin/sh\nprintf %s "$DISPLAY" > {shlex.quote(f"{ready}.part")}\n'
                          f'mv {shlex.quote(f"{ready}.part")} {shlex.quote(str(ready))}\n')
        report.chmod(0o755)
        env = dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        del env["WAYLAND_DISPLAY"]
        self._kwin = self._start(
            [str(kwin), "--virtual", "--xwayland", "--socket", SOCKET, "--width", str(SCREEN[0]),
             "--height", str(SCREEN[1]), "--scale", str(self.scale), "--no-lockscreen", str(report)],
            "kwin.log", env,
        )
        waiting.wait_until(lambda: ready.exists() or self._kwin.poll() is not None, waiting.START,
                           "kwin_wayland to start XWayland")
        if self._kwin.poll() is not None:
            raise RuntimeError(f"kwin_wayland ended with {self._kwin.returncode}; see {self.workdir / 'kwin.log'}")
        self.display_name = ready.read_text()
        bus.wait_name(self._connection, REGISTRY, self._kwin, self.workdir / "kwin.log")

    # KDE's global shortcut registry -------------------------------------------

    def _registry_call(self, path, interface, method, args=None, reply="()"):
        return self._connection.call_sync(REGISTRY, path, interface, method, args, GLib.VariantType(reply),
                                          0, int(waiting.CHANGE * waiting.SCALE * 1000), None).unpack()

    def components(self):
        """The names of the registry's components ("/component/kwin" gives "kwin")."""
        [paths] = self._registry_call("/kglobalaccel", "org.kde.KGlobalAccel", "allComponents", reply="(ao)")
        return [os.path.basename(path) for path in paths]

    def component_shortcuts(self, component):
        """{action name: (description, component display name, Qt key codes)} of one component."""
        [infos] = self._registry_call(f"/component/{component}", "org.kde.kglobalaccel.Component",
                                      "allShortcutInfos", reply="(a(ssssssaiai))")
        return {name: (text, display_name, keys) for name, text, _, display_name, _, _, keys, _ in infos}

    def component_active(self, component):
        """Whether a running program holds the component's shortcuts (a program that
        ended leaves them in the registry, inactive)."""
        if component not in self.components():
            return False
        [active] = self._registry_call(f"/component/{component}", "org.kde.kglobalaccel.Component", "isActive",
                                       reply="(b)")
        return active

    def invoke_shortcut(self, component, name):
        """Carries the shortcut out as KDE does when its keys are pressed."""
        self._registry_call(f"/component/{component}", "org.kde.kglobalaccel.Component", "invokeShortcut",
                            GLib.Variant("(s)", (name,)))

    # What is on the screen ------------------------------------------------------

    def screenshot(self):
        """The whole workspace in the output's own pixels, through KWin's screenshot interface
        (the session lets any of its clients use it): (width, height, bytes of 4-byte B G R A pixels)."""
        read_end, write_end = os.pipe()
        try:
            fds = Gio.UnixFDList.new_from_array([write_end])
            write_end = -1  # the list owns it now
            options = {"native-resolution": GLib.Variant("b", True)}
            reply, _ = self._connection.call_with_unix_fd_list_sync(
                "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
                GLib.Variant("(a{sv}h)", (options, 0)), GLib.VariantType("(a{sv})"), 0,
                int(waiting.CHANGE * waiting.SCALE * 1000), fds, None)
            fds = None
            [results] = reply.unpack()
            width, height, stride = results["width"], results["height"], results["stride"]
            data = bytearray()
            deadline = time.monotonic() + waiting.CHANGE * waiting.SCALE
            while len(data) < stride * height:
                if not select.select([read_end], [], [], max(0, deadline - time.monotonic()))[0]:
                    break
                chunk = os.read(read_end, stride * height - len(data))
                if not chunk:
                    break
                data += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if len(data) < stride * height:
            raise AssertionError(f"KWin sent {len(data)} of {stride * height} bytes of its screenshot")
        rows = b"".join(bytes(data[row * stride:row * stride + width * 4]) for row in range(height))
        return width, height, rows
