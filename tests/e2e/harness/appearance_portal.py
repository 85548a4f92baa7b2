"""The desktop's light or dark choice behind the real XDG desktop portal: a
session bus of its own with xdg-desktop-portal and its GTK backend, which
publishes GNOME's `org.gnome.desktop.interface color-scheme` as the portal's
`org.freedesktop.appearance color-scheme`. The backend reads the setting
through GSettings' keyfile backend, whose file it watches, so writing the
file is the user choosing in GNOME's settings."""

import shutil
from pathlib import Path

from harness import bus, environment, processes
from harness.kwin_session import PORTAL, service_executable

BACKEND = "org.freedesktop.impl.portal.desktop.gtk"
PORTAL_FILE = Path("/usr/share/xdg-desktop-portal/portals/gtk.portal")
# GNOME's values of the setting.
SCHEMES = ("default", "prefer-dark", "prefer-light")


class AppearancePortal:
    def __init__(self, workdir, display_name):
        self.workdir = workdir
        workdir.mkdir(parents=True, exist_ok=True)
        self._bus = bus.SessionBus(workdir, environment.base_env())
        self._display_name = display_name
        self._processes = []
        self._keyfile = workdir / "desktop-config" / "glib-2.0" / "settings" / "keyfile"

    @property
    def address(self):
        return self._bus.address

    def start_bus(self):
        self._bus.start()

    def choose(self, scheme):
        """Sets GNOME's color-scheme, as the desktop's settings do; written whole
        and renamed into place, so the watching backend never reads half of it."""
        assert scheme in SCHEMES, scheme
        self._keyfile.parent.mkdir(parents=True, exist_ok=True)
        part = self._keyfile.with_name("keyfile.part")
        part.write_text(f"[org/gnome/desktop/interface]\ncolor-scheme='{scheme}'\n")
        part.rename(self._keyfile)

    def start_portal(self, scheme):
        """The backend, then the portal (which asks its backends for their
        interfaces when it starts), with the desktop set to scheme."""
        self.choose(scheme)
        home = self.workdir / "desktop-home"
        env = environment.program_env(self._display_name, self.address, home, self.workdir / "desktop-runtime")
        env.update(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=str(self._keyfile.parents[2]),
                   XDG_CURRENT_DESKTOP="GNOME")
        portals = self.workdir / "portals"
        portals.mkdir(exist_ok=True)
        shutil.copy(PORTAL_FILE, portals)
        connection = bus.connect(self.address)
        for name, extra in ((BACKEND, {}), (PORTAL, {"XDG_DESKTOP_PORTAL_DIR": str(portals)})):
            log = self.workdir / f"{name}.log"
            proc = processes.start([service_executable(name)], dict(env, **extra), log)
            self._processes.append(proc)
            bus.wait_name(connection, name, proc, log)

    def stop(self):
        for proc in reversed(self._processes):
            processes.stop(proc)
        self._processes.clear()
        self._bus.stop()
