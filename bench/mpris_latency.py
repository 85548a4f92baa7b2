#!/usr/bin/python3
"""Media-session declaration → PropertiesChanged on the bus, and what the registered player costs an idle shell.

Runs the shell in a session of its own (Xvfb, openbox, a private bus, the stand-in
site, in a private network namespace: run as root), as bench/bridge_latency.py does:

1. Idle: a shell whose page has loaded with the music paused and whose player is on
   the bus; once the start-up work has settled, the context switches of the shell's
   own process over --idle seconds (per second: main thread, every thread). The
   site's test-command long-poll is off in this shell, as in the start-up benchmark.
2. Latency: a second shell, with the long-poll on. --changes times the site is told
   to declare new metadata (a title of its own each time); the page stamps the
   moment it sets navigator.mediaSession.metadata (performance.timeOrigin +
   performance.now(), epoch milliseconds), and a bus client of the benchmark's own
   stamps the PropertiesChanged signal that carries that title (time.time()) as it
   arrives. Median and 95th percentile of the difference.

Usage: bench/mpris_latency.py [--shell build/src/nelv] [--changes 100] [--idle 20]
       bench/mpris_latency.py --baseline --shell <a build without the player>   (idle only)
(the shell must be a loopback build, scripts/build, for the stand-in site on 127.0.0.1:47811).
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from gi.repository import Gio, GLib

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bridge_latency import _events, measure_idle, report_latencies  # noqa: E402
from harness import waiting  # noqa: E402
from harness.bus import owned_on  # noqa: E402
from startup.session import enter_private_network, stand_in_site_session  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
SITE_PORT = 47811
PLAYER = "org.mpris.MediaPlayer2.nelvmusic"


def _arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", type=Path, default=REPO / "build" / "src" / "nelv")
    parser.add_argument("--changes", type=int, default=100, help="0: the idle figures only")
    parser.add_argument("--idle", type=float, default=20.0, help="seconds over which idle switches are counted")
    parser.add_argument("--baseline", action="store_true",
                        help="the shell is a build without the player, measured idle for comparison")
    parser.add_argument("--settle", type=float, default=15.0, help="seconds from the page load to the idle window")
    return parser.parse_args(argv)


class MetadataSignals:
    """Arrival times (epoch ms) of PropertiesChanged signals of the player, by the title they carry."""

    def __init__(self, address):
        self._address = address
        self._lock = threading.Lock()
        self._arrivals = {}
        self._ready = threading.Event()
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        self._ready.wait(10)
        return self

    def __exit__(self, *_):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(10)

    def arrival(self, title):
        with self._lock:
            return self._arrivals.get(title)

    def _on_signal(self, connection, sender, path, interface, member, parameters):
        arrived = time.time() * 1000
        changed = parameters.unpack()[1]
        title = changed.get("Metadata", {}).get("xesam:title")
        if title is not None:
            with self._lock:
                self._arrivals.setdefault(title, arrived)

    def _run(self):
        self._context.push_thread_default()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        connection = Gio.DBusConnection.new_for_address_sync(self._address, flags, None, None)
        connection.signal_subscribe(None, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                    "/org/mpris/MediaPlayer2", None, Gio.DBusSignalFlags.NONE, self._on_signal)
        self._ready.set()
        self._loop.run()
        connection.close_sync(None)
        self._context.pop_thread_default()


def _start_shell(shell, session, home):
    return subprocess.Popen([str(shell)], env=session.program_env(home), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def _stop(shell):
    os.killpg(shell.pid, signal.SIGKILL)
    shell.wait()



def measure_latency(session, site, changes):
    latencies = []
    with MetadataSignals(session.bus_address) as signals:
        for index in range(changes):
            title = f"Замер {index}"
            site._call("POST", "/api/command", {"command": "metadata", "args": {"title": title, "artist": "bench"}})
            arrived = waiting.wait_until(lambda: signals.arrival(title), 10, f"the signal for {title!r}", interval=0.01)
            report = waiting.wait_until(lambda: [e for e in _events(site, "metadata") if e["title"] == title], 10,
                           f"the page's report of {title!r}", interval=0.01)
            latencies.append(arrived - report[0]["at"])
    return latencies


def main(argv):
    args = _arguments(argv)
    if not args.shell.is_file():
        sys.exit(f"no shell at {args.shell}: build it with scripts/build first")
    enter_private_network()
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="nelv-mpris-bench-") as tmp, \
            stand_in_site_session(Path(tmp), SITE_PORT) as (session, site):
        shell = None
        try:
            shell = _start_shell(args.shell, session, Path(tmp) / "home-idle")
            waiting.wait_until(lambda: any(e.get("path") == "/" for e in _events(site, "load")), 60, "the site to load in main")
            if not args.baseline:
                waiting.wait_until(lambda: owned_on(session.bus_address, PLAYER), 10, "the player on the bus")
            time.sleep(args.settle)
            idle = measure_idle(shell.pid, args.idle)
            _stop(shell)
            shell = None

            latencies = []
            if args.changes and not args.baseline:
                site._call("POST", "/api/reset", {})
                shell = _start_shell(args.shell, session, Path(tmp) / "home-latency")
                waiting.wait_until(lambda: any(e.get("path") == "/" for e in _events(site, "load")), 60,
                      "the site to load in main")
                latencies = measure_latency(session, site, args.changes)
        finally:
            if shell is not None:
                _stop(shell)

    print(f"Machine load average (1 min): {load_before:.1f} at start, {os.getloadavg()[0]:.1f} at end, "
          f"on {os.cpu_count()} cores")
    registered = "without the player" if args.baseline else "with the player registered"
    print(f"Idle, {args.idle:.0f} s {registered} and the music paused (context switches per second):")
    print(f"  main thread      {idle['main thread']:.2f}")
    print(f"  all {idle['threads']} threads    {idle['all threads']:.2f}")
    print(f"  threads that woke: {idle['woke'] or 'none'}")
    if not latencies:
        return 0
    report_latencies("Metadata declared → PropertiesChanged received", latencies, 20, 50)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
