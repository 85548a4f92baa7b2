"""What the suite's headless Wayland desktops share: a private session bus, a
runtime directory and home of their own, the compositor's XWayland display, and
the desktop's helper programs, started by hand rather than by bus activation so
that their logs are ours and nothing of the machine's session reaches them."""

from pathlib import Path

from harness import bus, processes
from harness.xsession import XDisplayClient


class WaylandSession(XDisplayClient):
    socket = None  # the compositor's socket in the runtime directory
    desktop = None  # XDG_CURRENT_DESKTOP

    def __init__(self, workdir, base_env):
        self.workdir = Path(workdir)
        self.base_env = base_env
        self.runtime = self.workdir / "runtime"
        self.home = self.workdir / "home"
        self._bus = bus.SessionBus(self.workdir, base_env)
        self._connection = None
        self._processes = []  # the compositor first, then the helpers
        self.display_name = None
        self.xauthority = None

    @property
    def bus_address(self):
        return self._bus.address

    @property
    def wayland_display(self):
        """The compositor's socket by its full path, so a client needs no runtime directory of the compositor's."""
        return str(self.runtime / self.socket)

    @property
    def env(self):
        """The environment of the desktop's own programs in this session."""
        env = dict(
            self.base_env, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
            XDG_RUNTIME_DIR=str(self.runtime), DBUS_SESSION_BUS_ADDRESS=self.bus_address,
            WAYLAND_DISPLAY=self.socket, XDG_CURRENT_DESKTOP=self.desktop, XDG_SESSION_TYPE="wayland",
        )
        if self.display_name:
            env["DISPLAY"] = self.display_name
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        return env

    def _prepare(self):
        """Makes the session's directories and bus, before its compositor starts."""
        self.runtime.mkdir(mode=0o700, parents=True)
        (self.home / ".config").mkdir(parents=True)
        self._bus.start()
        self._connection = bus.connect(self.bus_address)
        # XWayland's socket lives there; only an X server started as root makes it itself.
        x11_sockets = Path("/tmp/.X11-unix")
        if not x11_sockets.is_dir():
            x11_sockets.mkdir(exist_ok=True)
            x11_sockets.chmod(0o1777)

    def _start(self, argv, log, env=None):
        """Starts one of the session's programs, stopped with the session."""
        proc = processes.start(argv, self.env if env is None else env, self.workdir / log)
        self._processes.append(proc)
        return proc

    def _start_helper(self, program, name, log, env=None):
        """Starts a program that serves name on the bus and waits until it does."""
        proc = self._start([program], log, env)
        bus.wait_name(self._connection, name, proc, self.workdir / log)

    def stop(self):
        if self.display is not None:
            self.display.close()
            self.display = None
        for proc in reversed(self._processes):
            processes.stop(proc)
        self._connection = None
        self._bus.stop()
