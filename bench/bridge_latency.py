#!/usr/bin/python3
"""Media key → bridge method latency, and what the registered shortcuts cost an idle shell.

Runs the shell in a session of its own (Xvfb, openbox, a private bus, the stand-in
site, in a private network namespace: run as root), as bench/startup_bench.py does:

1. Idle: once the site has loaded and the start-up work has settled, the context
   switches (voluntary + nonvoluntary, /proc/<pid>/task/*/status) of the shell's own
   process over --idle seconds, with the shortcuts registered: per second for the
   main thread, for the shortcut listener thread and for every thread together.
2. Latency: --presses presses of the next-track key through XTEST, one at a time.
   The press time is time.time() right before the key event is sent; the page
   stamps each bridge call with performance.timeOrigin + performance.now() (the
   same wall clock, to the millisecond or better). Median and 95th percentile.
   Presses are --interval apart: each skip makes the page draw the next track,
   and a press that lands while a slow machine is still drawing the previous one
   measures that drawing rather than the way from the key to the page.

Usage: bench/bridge_latency.py [--shell build-hotkeys/src/nelv] [--presses 100] [--interval 0.5] [--idle 20]
(the shell must be a loopback build, scripts/build, for the stand-in site on 127.0.0.1:47811).
"""

import argparse
import math
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, display
from Xlib.ext import xtest

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "bench"))
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from harness import waiting  # noqa: E402
from startup import proc_tree  # noqa: E402
from startup.session import enter_private_network, stand_in_site_session  # noqa: E402

SITE_PORT = 47811
XF86_AUDIO_NEXT = 0x1008FF17
LISTENER_THREAD = "global-hotkeys"


def _arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", type=Path, default=REPO / "build-hotkeys" / "src" / "nelv")
    parser.add_argument("--presses", type=int, default=100, help="0: the idle figures only")
    parser.add_argument("--interval", type=float, default=0.5, help="seconds from one press to the next")
    parser.add_argument("--idle", type=float, default=20.0, help="seconds over which idle switches are counted")
    parser.add_argument("--settle", type=float, default=15.0, help="seconds from the page load to the idle window")
    return parser.parse_args(argv)


def _events(site, kind):
    return site._call("GET", f"/api/events?type={kind}")


def _thread_names(pid):
    return {int(tid): proc_tree.thread_name(pid, tid) for tid in os.listdir(f"/proc/{pid}/task")}


def measure_idle(pid, seconds):
    names = _thread_names(pid)
    before = proc_tree.thread_switches(pid)
    time.sleep(seconds)
    after = proc_tree.thread_switches(pid)
    woke = {tid: after[tid] - before[tid] for tid in after if tid in before and after[tid] != before[tid]}
    listener = [tid for tid, name in names.items() if name == LISTENER_THREAD]
    return {
        "main thread": (after.get(pid, 0) - before.get(pid, 0)) / seconds,
        "listener thread": sum(after.get(t, 0) - before.get(t, 0) for t in listener) / seconds if listener else None,
        "all threads": sum(after[t] - before[t] for t in after if t in before) / seconds,
        "threads": len(after),
        "woke": {f"{names.get(tid, '?')} ({tid})": count for tid, count in woke.items()},
    }


def measure_latency(session, site, presses, interval):
    keyboard = display.Display(session.display_name)
    keycode = keyboard.keysym_to_keycode(XF86_AUDIO_NEXT)
    latencies = []
    try:
        for _ in range(presses):
            seen = len(_events(site, "bridge"))
            pressed_at = time.time()
            xtest.fake_input(keyboard, X.KeyPress, keycode)
            keyboard.sync()
            xtest.fake_input(keyboard, X.KeyRelease, keycode)
            keyboard.sync()
            # The page's own report says when the call ran; polling only collects it.
            time.sleep(interval)
            calls = waiting.wait_until(lambda: found if len(found := _events(site, "bridge")) > seen else None, 10,
                                       "the page to report the bridge call")
            if len(calls) != seen + 1:
                raise RuntimeError(f"one press gave {len(calls) - seen} bridge calls")
            latencies.append(calls[-1]["preciseAt"] - pressed_at * 1000)
    finally:
        keyboard.close()
    return latencies


def percentile(values, share):
    """Nearest rank."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def report_latencies(what, latencies, median_target, p95_target):
    """Prints the median, p95 and range of a latency run against its targets."""
    print(f"{what}: {len(latencies)} samples (ms)")
    print(f"  median {statistics.median(latencies):.2f}   p95 {percentile(latencies, 0.95):.2f}   "
          f"min {min(latencies):.2f}   max {max(latencies):.2f}")
    print(f"  targets: median ≤ {median_target}, p95 ≤ {p95_target}")

def main(argv):
    args = _arguments(argv)
    if not args.shell.is_file():
        sys.exit(f"no shell at {args.shell}: build it with scripts/build first")
    enter_private_network()
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="nelv-bridge-bench-") as tmp, \
            stand_in_site_session(Path(tmp), SITE_PORT) as (session, site):
        shell = None
        try:
            shell = subprocess.Popen([str(args.shell)], env=session.program_env(Path(tmp) / "home"),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
            waiting.wait_until(lambda: any(e.get("path") == "/" for e in _events(site, "load")), waiting.LOAD,
                               "the site to load in main", interval=0.05)
            time.sleep(args.settle)
            idle = measure_idle(shell.pid, args.idle)
            latencies = measure_latency(session, site, args.presses, args.interval)
        finally:
            if shell is not None:
                os.killpg(shell.pid, signal.SIGKILL)
                shell.wait()

    print(f"Machine load average (1 min): {load_before:.1f} at start, {os.getloadavg()[0]:.1f} at end, "
          f"on {os.cpu_count()} cores")
    print(f"Idle, {args.idle:.0f} s with the shortcuts registered (context switches per second):")
    print(f"  main thread      {idle['main thread']:.2f}")
    listener = idle["listener thread"]
    print(f"  listener thread  {'not found' if listener is None else f'{listener:.2f}'}")
    print(f"  all {idle['threads']} threads    {idle['all threads']:.2f}")
    print(f"  threads that woke: {idle['woke'] or 'none'}")
    if not latencies:
        return 0
    report_latencies(f"Key press → bridge method running, presses {args.interval} s apart", latencies, 10, 25)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
