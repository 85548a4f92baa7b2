"""A desktop session of the benchmark's own: the end-to-end harness's Xvfb and
openbox (without its docks: the bare screen), its private session bus with a
panel's StatusNotifierWatcher, and the stand-in site on loopback.

Nothing here is shared with the caller's desktop: every program under measurement
gets this display, this bus and a throw-away HOME.
"""

import contextlib
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

from harness import environment, network, processes, waiting  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.xsession import XSession  # noqa: E402


def enter_private_network():
    """Moves this process, before it starts any thread, into a network namespace
    of its own with only loopback up. Others on this machine serve and test on
    the same loopback ports (the stand-in site's 47811 is built into the shell);
    here the site has the port to itself and no one else's traffic disturbs it."""
    if not network.isolate():
        raise PermissionError("no network namespace of its own: the benchmark runs as root")


class Session:
    def __init__(self, workdir: Path, site_script: Path, site_port: int):
        self.workdir = workdir
        self.site_script = site_script
        self.site_port = site_port
        self.x = XSession(workdir, environment.base_env(), docks=False)
        self.bus = SessionBus(workdir, environment.base_env())
        self.site_log = None  # the site's request log: one line per request, read to wake up
        self._helpers = []  # the panel and the site

    @property
    def display_name(self):
        return self.x.display_name

    @property
    def bus_address(self):
        return self.bus.address

    @property
    def pids(self):
        return self.x.pids | self.bus.pids | {proc.pid for proc in self._helpers}

    def start(self):
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.x.start()
        self.bus.start()
        self._start_panel()
        self._start_site()

    def stop(self):
        for proc in reversed(self._helpers):
            processes.stop(proc)
            for stream in (proc.stdout, proc.stderr):
                if stream is not None:
                    stream.close()
        self._helpers.clear()
        self.bus.stop()
        self.x.stop()

    def _start_helper(self, argv, log_name, what, stderr=None):
        """Starts a helper that prints one line once it serves, and waits for that line."""
        proc = processes.start(argv, environment.base_env(), self.workdir / log_name, stdout=subprocess.PIPE,
                               stderr=stderr)
        self._helpers.append(proc)
        processes.read_line(proc.stdout, waiting.START, what)
        return proc

    def _start_panel(self):
        self._start_helper(["/usr/bin/python3", str(Path(__file__).with_name("panel.py")), self.bus_address],
                           "panel.log", "the ready line from the panel stand-in")

    def _start_site(self):
        # The site logs each request on stderr; the driver reads that log to learn
        # of page reports without polling the server.
        site = self._start_helper(["/usr/bin/python3", str(self.site_script), "--port", str(self.site_port)],
                                  "site.log", "the start line from the stand-in site", stderr=subprocess.PIPE)
        os.set_blocking(site.stderr.fileno(), False)
        self.site_log = site.stderr

    def program_env(self, home: Path, extra=None):
        """The environment of one measured program: this session and a throw-away HOME."""
        env = environment.program_env(self.display_name, self.bus_address, home, home / "runtime")
        env.update(extra or {})
        return env


@contextlib.contextmanager
def stand_in_site_session(workdir: Path, site_port: int):
    """A session of its own in workdir with the stand-in site on site_port, which has forgotten what
    earlier runs reported; yields the session and a client of the site, and stops both at the end."""
    from startup.site_client import SiteClient

    session = Session(workdir / "session", Path(__file__).resolve().parents[2] / "tests" / "site" / "server.py",
                      site_port)
    session.start()
    try:
        site = SiteClient(f"http://127.0.0.1:{site_port}")
        site.fresh(["/", "/desktop/mini-player"])
        yield session, site
    finally:
        session.stop()
