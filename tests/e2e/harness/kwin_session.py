"""A KDE Plasma Wayland session of our own, headless: kwin_wayland on a virtual
output with XWayland, a private session bus on which KWin serves KDE's global
shortcut registry (org.kde.kglobalaccel runs inside KWin), and the XDG desktop
portal with its KDE backend, each started by hand rather than by bus activation
so that their logs are ours and nothing of the machine's session reaches them."""

import configparser
import os
import shutil
import shlex
from pathlib import Path

from gi.repository import GLib
from Xlib import display

from harness import bus, processes, waiting
from harness.xsession import XDisplayClient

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


class KWinSession(XDisplayClient):
    def __init__(self, workdir, base_env):
        self.workdir = Path(workdir)
        self.base_env = base_env
        self.runtime = self.workdir / "runtime"
        self.home = self.workdir / "home"
        self._bus = bus.SessionBus(self.workdir, base_env)
        self._kwin = None
        self._helpers = []
        self._connection = None
        self.display_name = None

    @property
    def bus_address(self):
        return self._bus.address

    @property
    def wayland_display(self):
        """The compositor's socket by its full path, so a client needs no runtime directory of KWin's."""
        return str(self.runtime / SOCKET)

    @property
    def env(self):
        """The environment of KDE's own programs in this session."""
        return dict(
            self.base_env, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
            XDG_RUNTIME_DIR=str(self.runtime), DBUS_SESSION_BUS_ADDRESS=self.bus_address,
            WAYLAND_DISPLAY=SOCKET, XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland",
            QT_QPA_PLATFORM="wayland", **({"DISPLAY": self.display_name} if self.display_name else {}),
        )

    def start(self):
        self.runtime.mkdir(mode=0o700, parents=True)
        (self.home / ".config").mkdir(parents=True)
        self._bus.start()
        self._connection = bus.connect(self.bus_address)
        self._start_kwin()
        self.display = display.Display(self.display_name)
        # The portal asks its backend for each interface at its start, so the backend comes first.
        self._start_helper(service_executable(PORTAL_KDE), PORTAL_KDE, "portal-kde.log")
        self._start_helper(service_executable(PORTAL), PORTAL, "portal.log")

    def _start_kwin(self):
        # XWayland's socket lives there; only an X server started as root makes it itself.
        x11_sockets = Path("/tmp/.X11-unix")
        if not x11_sockets.is_dir():
            x11_sockets.mkdir(exist_ok=True)
            x11_sockets.chmod(0o1777)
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
        env = dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
        del env["WAYLAND_DISPLAY"]
        self._kwin = processes.start(
            [str(kwin), "--virtual", "--xwayland", "--socket", SOCKET, "--width", str(SCREEN[0]),
             "--height", str(SCREEN[1]), "--no-lockscreen", str(report)],
            env, self.workdir / "kwin.log",
        )
        waiting.wait_until(lambda: ready.exists() or self._kwin.poll() is not None, waiting.START,
                           "kwin_wayland to start XWayland")
        if self._kwin.poll() is not None:
            raise RuntimeError(f"kwin_wayland ended with {self._kwin.returncode}; see {self.workdir / 'kwin.log'}")
        self.display_name = ready.read_text()
        bus.wait_name(self._connection, REGISTRY, self._kwin, self.workdir / "kwin.log")

    def _start_helper(self, program, name, log):
        proc = processes.start([program], self.env, self.workdir / log)
        self._helpers.append(proc)
        bus.wait_name(self._connection, name, proc, self.workdir / log)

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

    def stop(self):
        if self.display is not None:
            self.display.close()
            self.display = None
        for proc in reversed(self._helpers):
            processes.stop(proc)
        if self._kwin is not None:
            processes.stop(self._kwin)
        self._connection = None
        self._bus.stop()
