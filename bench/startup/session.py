"""A desktop session of the benchmark's own: Xvfb on a free display, openbox managing
it, a private session bus with a panel's StatusNotifierWatcher, and the stand-in
site on loopback.

Nothing here is shared with the caller's desktop: every program under measurement
gets this display, this bus and a throw-away HOME.
"""

import ctypes
import os
import select
import shlex
import subprocess
import time
from pathlib import Path

SCREEN = "1920x1080x24"

# One desktop, no key or mouse bindings, new windows take the focus: as in the
# end-to-end harness, so that measurements and tests see the same window manager.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""

# A bus with no activatable services: a program that asks the bus to start
# something gets an error at once instead of a process outside its own tree.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

START_TIMEOUT = 30.0
CLONE_NEWNET = 0x40000000


def enter_private_network():
    """Moves this process, before it starts any thread, into a network namespace
    of its own with only loopback up. Others on this machine serve and test on
    the same loopback ports (the stand-in site's 47811 is built into the shell);
    here the site has the port to itself and no one else's traffic disturbs it."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNET) (the benchmark runs as root)")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def _read_line(stream, timeout, what):
    ready, _, _ = select.select([stream], [], [], timeout)
    line = stream.readline() if ready else b""
    if not line:
        raise RuntimeError(f"no {what} within {timeout:.0f} s")
    return line.decode().strip()


def _wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Session:
    def __init__(self, workdir: Path, site_script: Path, site_port: int):
        self.workdir = workdir
        self.site_script = site_script
        self.site_port = site_port
        self.base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        self.display_name = None
        self.bus_address = None
        self.site_log = None  # the site's request log: one line per request, read to wake up
        self._procs = []

    @property
    def pids(self):
        return {p.pid for p in self._procs}

    def start(self):
        self.workdir.mkdir(parents=True, exist_ok=True)
        self._start_xvfb()
        self._start_openbox()
        self._start_bus()
        self._start_panel()
        self._start_site()

    def stop(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self._procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self._procs.clear()

    def _spawn(self, argv, log_name, env=None, **kwargs):
        with open(self.workdir / log_name, "wb") as log:
            kwargs.setdefault("stdout", log)
            kwargs.setdefault("stderr", log)
            proc = subprocess.Popen(argv, env=env or self.base_env, stdin=subprocess.DEVNULL,
                                    start_new_session=True, **kwargs)
        self._procs.append(proc)
        return proc

    def _start_xvfb(self):
        # -displayfd: Xvfb takes a free display number itself and writes it once
        # it accepts connections.
        read_end, write_end = os.pipe()
        try:
            self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
                         "-noreset"], "xvfb.log", pass_fds=(write_end,))
        finally:
            os.close(write_end)
        with os.fdopen(read_end, "rb") as reader:
            self.display_name = ":" + _read_line(reader, START_TIMEOUT, "display number from Xvfb")

    def _start_openbox(self):
        rc = self.workdir / "openbox-rc.xml"
        rc.write_text(OPENBOX_RC)
        ready = self.workdir / "openbox-ready"
        ready.unlink(missing_ok=True)
        self._spawn(["openbox", "--sm-disable", "--config-file", str(rc), "--startup",
                     f"touch {shlex.quote(str(ready))}"], "openbox.log",
                    env=dict(self.base_env, DISPLAY=self.display_name))
        _wait_until(ready.exists, START_TIMEOUT, "openbox to manage the screen")

    def _start_bus(self):
        socket_dir = self.workdir / "bus"
        socket_dir.mkdir(exist_ok=True)
        config = self.workdir / "bus.conf"
        config.write_text(BUS_CONFIG.format(dir=socket_dir))
        bus = self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                          "dbus.log", stdout=subprocess.PIPE)
        self.bus_address = _read_line(bus.stdout, START_TIMEOUT, "session bus address")

    def _start_panel(self):
        panel = self._spawn(["/usr/bin/python3", str(Path(__file__).with_name("panel.py")), self.bus_address],
                            "panel.log", stdout=subprocess.PIPE)
        _read_line(panel.stdout, START_TIMEOUT, "ready line from the panel stand-in")

    def _start_site(self):
        # The site logs each request on stderr; the driver reads that log to learn
        # of page reports without polling the server.
        site = self._spawn(["/usr/bin/python3", str(self.site_script), "--port", str(self.site_port)],
                           "site.log", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        _read_line(site.stdout, START_TIMEOUT, "start line from the stand-in site")
        os.set_blocking(site.stderr.fileno(), False)
        self.site_log = site.stderr

    def program_env(self, home: Path, extra=None):
        """The environment of one measured program: this session and a throw-away HOME."""
        runtime = home / "runtime"
        (home / ".config").mkdir(parents=True, exist_ok=True)
        runtime.mkdir(mode=0o700, exist_ok=True)
        env = dict(
            self.base_env,
            DISPLAY=self.display_name,
            DBUS_SESSION_BUS_ADDRESS=self.bus_address,
            HOME=str(home),
            XDG_CONFIG_HOME=str(home / ".config"),
            XDG_CACHE_HOME=str(home / ".cache"),
            XDG_DATA_HOME=str(home / ".local" / "share"),
            XDG_RUNTIME_DIR=str(runtime),
            # This bus offers no accessibility bus.
            NO_AT_BRIDGE="1",
        )
        env.update(extra or {})
        return env
