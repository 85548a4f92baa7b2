"""A GNOME Wayland session of our own, headless: mutter, GNOME's compositor and
window manager, on a virtual monitor with XWayland, a private session bus, and
the XDG desktop portal with the backends a GNOME 43 desktop installs (gnome and
gtk), each started by hand rather than by bus activation so that their logs are
ours and nothing of the machine's session reaches them."""

import shlex
import shutil
from pathlib import Path

from Xlib import display

from harness import bus, processes, waiting
from harness.kwin_session import PORTAL, service_executable
from harness.xsession import XDisplayClient

SCREEN = (1920, 1080)
SOCKET = "wayland-nelv-gnome"
PORTAL_FILES = Path("/usr/share/xdg-desktop-portal/portals")
# The portal asks its backends for their interfaces when it starts, so they come first.
BACKENDS = {"gnome": "org.freedesktop.impl.portal.desktop.gnome", "gtk": "org.freedesktop.impl.portal.desktop.gtk"}

# Mutter runs this once XWayland accepts clients, with DISPLAY and XAUTHORITY
# set, and quits when it ends: it lets the harness's own X connections in
# without the session's cookie, tells which display XWayland took, and then
# lives as long as the session.
STARTUP = """#!/bin/sh
xhost +si:localuser:"$(id -un)" >/dev/null || exit 1
printf '%s\\n%s\\n' "$DISPLAY" "$XAUTHORITY" > {part}
mv {part} {ready}
exec sleep infinity
"""


class GnomeSession(XDisplayClient):
    def __init__(self, workdir, base_env):
        self.workdir = Path(workdir)
        self.base_env = base_env
        self.runtime = self.workdir / "runtime"
        self.home = self.workdir / "home"
        self._bus = bus.SessionBus(self.workdir, base_env)
        self._mutter = None
        self._helpers = []
        self.display_name = None
        self.xauthority = None

    @property
    def bus_address(self):
        return self._bus.address

    @property
    def wayland_display(self):
        """The compositor's socket by its full path, so a client needs no runtime directory of mutter's."""
        return str(self.runtime / SOCKET)

    @property
    def env(self):
        """The environment of GNOME's own programs in this session."""
        env = dict(
            self.base_env, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
            XDG_RUNTIME_DIR=str(self.runtime), DBUS_SESSION_BUS_ADDRESS=self.bus_address,
            WAYLAND_DISPLAY=SOCKET, XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
            # Settings live and die with the session: no dconf service on this bus.
            GSETTINGS_BACKEND="memory",
        )
        if self.display_name:
            env.update(DISPLAY=self.display_name, XAUTHORITY=self.xauthority)
        return env

    def start(self):
        self.runtime.mkdir(mode=0o700, parents=True)
        (self.home / ".config").mkdir(parents=True)
        self._bus.start()
        self._start_mutter()
        self.display = display.Display(self.display_name)
        self._start_portal()

    def _start_mutter(self):
        # XWayland's socket lives there; only an X server started as root makes it itself.
        x11_sockets = Path("/tmp/.X11-unix")
        if not x11_sockets.is_dir():
            x11_sockets.mkdir(exist_ok=True)
            x11_sockets.chmod(0o1777)
        ready = self.workdir / "mutter-display"
        startup = self.workdir / "startup"
        startup.write_text(STARTUP.format(part=shlex.quote(f"{ready}.part"), ready=shlex.quote(str(ready))))
        startup.chmod(0o755)
        env = self.env
        del env["WAYLAND_DISPLAY"]
        log = self.workdir / "mutter.log"
        # XWayland starts with mutter, not on a client's demand: mutter asks for
        # that only when systemd runs the session.
        self._mutter = processes.start(
            ["mutter", "--headless", "--wayland", "--wayland-display", SOCKET, "--virtual-monitor",
             f"{SCREEN[0]}x{SCREEN[1]}", "--sm-disable", "--", str(startup)],
            env, log,
        )
        waiting.wait_until(lambda: ready.exists() or self._mutter.poll() is not None, waiting.START,
                           "mutter to start XWayland")
        if self._mutter.poll() is not None:
            raise RuntimeError(f"mutter ended with {self._mutter.returncode}; see {log}")
        self.display_name, self.xauthority = ready.read_text().split("\n")[:2]

    def _start_portal(self):
        # Only GNOME's backends: xdg-desktop-portal 1.16 falls back to any
        # installed backend for an interface the desktop's own lack, and KDE's
        # would lend this session global shortcuts that GNOME 43 has not.
        portals = self.workdir / "portals"
        portals.mkdir()
        connection = bus.connect(self.bus_address)
        for name, bus_name in BACKENDS.items():
            shutil.copy(PORTAL_FILES / f"{name}.portal", portals)
            self._start_helper(service_executable(bus_name), bus_name, connection, self.env)
        self._start_helper(service_executable(PORTAL), PORTAL, connection,
                           dict(self.env, XDG_DESKTOP_PORTAL_DIR=str(portals)))

    def _start_helper(self, program, name, connection, env):
        log = self.workdir / f"{Path(program).name}.log"
        proc = processes.start([program], env, log)
        self._helpers.append(proc)
        bus.wait_name(connection, name, proc, log)

    def stop(self):
        if self.display is not None:
            self.display.close()
            self.display = None
        for proc in reversed(self._helpers):
            processes.stop(proc)
        if self._mutter is not None:
            processes.stop(self._mutter)
        self._bus.stop()
