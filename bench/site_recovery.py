#!/usr/bin/python3
"""Site recovery: how soon `main` shows the site once its port opens after a
start without it, and what the shell's waiting costs in context switches.
Not a test: run it by hand, as root (a network namespace of its own).

    /usr/bin/python3 bench/site_recovery.py [--runs 10] [--window 30] [--binary build/src/nelv]

1. Recovery, `--runs` times with a fresh shell each: the site's port is closed, the shell
   starts and shows WebKit's failure page; after a random wait of 0-20 s (seeded, the same
   every run of the benchmark) the port opens; the time from the port opening to the page's
   load report is taken. The median is the figure.
2. Context switches per second of the shell process (every thread, voluntary and not,
   from /proc/<pid>/task/*/status) over `--window` seconds: idle (site loaded, main hidden),
   offline with main hidden, and offline with main shown (the backoff running; over the
   first minute of showing, where its retries are densest, and over a later window once they
   have reached the 60 s step).
"""

import argparse
import json
import os
import random
import statistics
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from harness import network  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.shell import Shell  # noqa: E402
from harness.site import Site  # noqa: E402
from harness.status_notifier import StatusNotifierWatcher  # noqa: E402
from harness.xsession import XSession  # noqa: E402
from harness.xwindows import Windows  # noqa: E402
from tray_helpers import wait_tray_item  # noqa: E402

SHOW = "Показать NelvMusic"


def thread_switches(pid):
    """Context switches so far of each thread of the process, by thread id."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                counts[task] = sum(int(line.split()[1]) for line in status
                                   if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except OSError:
            pass  # the thread ended meanwhile
    return counts


def rate(pid, seconds, interval=0.5):
    """Switches per second over `seconds`. Threads come and go (GLib's pools
    let idle threads end), so every thread is followed on its own, sampled
    often: one that ends loses at most its last interval, one that starts
    counts whole."""
    last = thread_switches(pid)
    total = 0
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        time.sleep(interval)
        now = thread_switches(pid)
        total += sum(count - last.get(tid, 0) for tid, count in now.items())
        last = {**last, **now}
    return total / (time.monotonic() - started)


class Bench:
    def __init__(self, binary, work):
        self.binary = binary
        self.work = work
        base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        self.base_env = base_env
        self.x_session, self.bus = XSession(work, base_env), SessionBus(work, base_env)
        self.site = Site(int(os.environ.get("NELV_SITE_PORT", "47811")))
        self.watcher = None
        self.count = 0

    def start(self):
        self.x_session.start()
        self.bus.start()
        self.watcher = StatusNotifierWatcher(self.bus.address)
        self.watcher.start()

    def stop(self):
        self.site.stop()
        if self.watcher is not None:
            self.watcher.stop()
        self.bus.stop()
        self.x_session.stop()

    def shell(self):
        self.count += 1
        home = self.work / f"home-{self.count}"
        (home / ".config").mkdir(parents=True)
        runtime = self.work / f"runtime-{self.count}"
        runtime.mkdir(mode=0o700)
        env = dict(self.base_env, DISPLAY=self.x_session.display_name, DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                   HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                   XDG_RUNTIME_DIR=str(runtime), NO_AT_BRIDGE="1")
        workdir = self.work / f"shell-{self.count}"
        workdir.mkdir()
        return Shell(self.binary, env, workdir, Windows(self.x_session))

    def site_up(self):
        if not self.site.server.running:
            self.site.start()
        self.site.state.reset()
        # The tests' command long-poll is machinery the real site does not have.
        self.site.configure("/", command_channel=False)

    def recovery(self, offset):
        self.site.stop()
        shell = self.shell()
        try:
            shell.wait_handoff()
            time.sleep(offset)
            self.site_up()
            opened = time.monotonic()
            self.site.wait_events("load", "/", timeout=120)
            return time.monotonic() - opened
        finally:
            shell.kill()

    def costs(self, window):
        figures = {}
        self.site_up()
        shell = self.shell()
        try:
            main = shell.wait_handoff()
            self.site.wait_events("load", "/")
            main.close()
            time.sleep(5)
            figures["idle_main_hidden"] = rate(shell.pid, window)
        finally:
            shell.kill()

        self.site.stop()
        shell = self.shell()
        tray = None
        try:
            main = shell.wait_handoff()
            tray = wait_tray_item(self.watcher, self.bus.address, shell)
            main.close()
            time.sleep(5)
            figures["offline_main_hidden"] = rate(shell.pid, window)
            tray.click(SHOW)
            figures["offline_main_shown_first_60s"] = rate(shell.pid, 60)
            # The retries have reached the 60 s step (2+4+8+16+32 s and their loads are behind).
            figures["offline_main_shown_at_60s_step"] = rate(shell.pid, 120)
        finally:
            if tray is not None:
                tray.close()
            shell.kill()
        return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--window", type=float, default=30)
    parser.add_argument("--binary", type=Path, default=REPO / "build" / "src" / "nelv")
    options = parser.parse_args()

    isolated = network.isolate()
    bench = Bench(options.binary.resolve(), Path(tempfile.mkdtemp(prefix="nelv-recovery-")))
    chance = random.Random(16)
    offsets = [round(chance.uniform(0, 20), 1) for _ in range(options.runs)]
    try:
        bench.start()
        runs = []
        for offset in offsets if options.runs > 0 else []:
            took = bench.recovery(offset)
            runs.append({"port_opened_after_failure_s": offset, "site_shown_after_s": round(took, 2)})
            print(json.dumps(runs[-1]), flush=True)
        costs = bench.costs(options.window)
        report = {
            "network_namespace": isolated,
            "recovery_runs": runs,
            "recovery_median_s": round(statistics.median(run["site_shown_after_s"] for run in runs), 2) if runs else None,
            "context_switches_per_s": {name: round(value, 2) for name, value in costs.items()},
        }
        print(json.dumps(report, indent=2))
        return 0
    finally:
        bench.stop()


if __name__ == "__main__":
    sys.exit(main())
