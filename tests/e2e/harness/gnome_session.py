"""A GNOME Wayland session of our own, headless: mutter, GNOME's compositor and
window manager, on a virtual monitor with XWayland, a private session bus, and
the XDG desktop portal with the backends a GNOME 43 desktop installs (gnome and
gtk)."""

import shlex
import shutil
from pathlib import Path

from gi.repository import GLib
from Xlib import display

from harness import waiting
from harness.kwin_session import PORTAL, service_executable
from harness.wayland_session import WaylandSession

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


class GnomeSession(WaylandSession):
    socket = SOCKET
    desktop = "GNOME"

    @property
    def env(self):
        """The environment of GNOME's own programs in this session."""
        # Settings live and die with the session: no dconf service on this bus.
        return dict(super().env, GSETTINGS_BACKEND="memory")

    def start(self):
        self._prepare()
        self._start_mutter()
        self.display = display.Display(self.display_name)
        self._start_portal()

    def _start_mutter(self):
        ready = self.workdir / "mutter-display"
        startup = self.workdir / "startup"
        startup.write_text(STARTUP.format(part=shlex.quote(f"{ready}.part"), ready=shlex.quote(str(ready))))
        startup.chmod(0o755)
        env = self.env
        del env["WAYLAND_DISPLAY"]
        # XWayland starts with mutter here: mutter leaves it to a client's demand
        # only when it runs as a systemd user unit, as a login session's does.
        mutter = self._start(
            ["mutter", "--headless", "--wayland", "--wayland-display", SOCKET, "--virtual-monitor",
             f"{SCREEN[0]}x{SCREEN[1]}", "--sm-disable", "--", str(startup)],
            "mutter.log", env,
        )
        waiting.wait_until(lambda: ready.exists() or mutter.poll() is not None, waiting.START,
                           "mutter to start XWayland")
        if mutter.poll() is not None:
            raise RuntimeError(f"mutter ended with {mutter.returncode}; see {self.workdir / 'mutter.log'}")
        self.display_name, self.xauthority = ready.read_text().split("\n")[:2]

    def _start_portal(self):
        # Only GNOME's backends: xdg-desktop-portal 1.16 falls back to any
        # installed backend for an interface the desktop's own lack, and KDE's
        # would lend this session global shortcuts that GNOME 43 has not.
        portals = self.workdir / "portals"
        portals.mkdir()
        for name, bus_name in BACKENDS.items():
            shutil.copy(PORTAL_FILES / f"{name}.portal", portals)
            self._start_helper(service_executable(bus_name), bus_name, f"portal-{name}.log")
        self._start_helper(service_executable(PORTAL), PORTAL, "portal.log",
                           dict(self.env, XDG_DESKTOP_PORTAL_DIR=str(portals)))

    # The monitor's scale --------------------------------------------------------

    def _display_config(self, method, args=None, reply="()"):
        return self._connection.call_sync(
            "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
            method, args, GLib.VariantType(reply), 0, int(waiting.CHANGE * waiting.SCALE * 1000), None).unpack()

    def scale(self):
        """The virtual monitor's scale, as mutter tells it through its display settings interface."""
        _, _, logical_monitors, _ = self._display_config("GetCurrentState", reply="(ua((ssss)a(siiddada{sv})a{sv})"
                                                         "a(iiduba(ssss)a{sv})a{sv})")
        return max(scale for _, _, scale, *_ in logical_monitors)

    def set_scale(self, scale):
        """Sets the virtual monitor's scale until the session ends or it is set again, as GNOME's
        display settings do (a temporary configuration: nothing is written to monitors.xml)."""
        serial, monitors, _, _ = self._display_config(
            "GetCurrentState", reply="(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
        (connector, *_), modes, _ = monitors[0]
        [mode] = [mode for mode in modes if mode[6].get("is-current")]
        temporary = 1
        logical = [(0, 0, float(scale), 0, True, [(connector, mode[0], {})])]
        self._display_config("ApplyMonitorsConfig", GLib.Variant(
            "(uua(iiduba(ssa{sv}))a{sv})", (serial, temporary, logical, {})))
        waiting.wait_until(lambda: self.scale() == scale, waiting.CHANGE, f"mutter to scale its monitor by {scale}")
