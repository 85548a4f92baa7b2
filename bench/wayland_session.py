#!/usr/bin/python3
"""Start time and memory of one shell build in two sessions, one run each:
Xvfb + openbox, and a headless KDE Plasma Wayland session (kwin_wayland with
XWayland and the desktop portal, the shell on XWayland), both from the
end-to-end harness, plus the time from a shortcut invoked in KDE's registry to
`main` mapped.

    bench/wayland_session.py [--binary build/src/nelv] [--settle 10]

Start: from the spawn to `main` viewable with the site's first load reported.
PSS: the sum over the shell's process tree (its web and network processes
included) after --settle seconds. Runs as root (a network namespace of its own).
"""

import argparse
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from harness import environment, network, processes, waiting  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.kwin_session import KWinSession  # noqa: E402
from harness.site import Site  # noqa: E402
from harness.xsession import XSession  # noqa: E402
from harness.xwindows import Windows  # noqa: E402
from startup import proc_tree  # noqa: E402


def measure(binary, env, windows, site, workdir, settle, invoke=None):
    site.state.reset()
    with open(workdir / "stderr", "wb") as err:
        started = time.monotonic()
        proc = subprocess.Popen([str(binary)], env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
    try:
        def shown():
            main = windows.find("main", proc.pid)
            return main if main is not None and main.viewable() and site.events("load", "/") else None

        main = waiting.wait_until(shown, waiting.LOAD, "main shown with the site loaded", interval=0.005)
        start = time.monotonic() - started
        time.sleep(settle)
        pss = sum(proc_tree.memory_kib(pid)[0] for pid in proc_tree.tree(proc.pid))
        figures = {"start_s": round(start, 3), "pss_mib": round(pss / 1024, 1)}
        if invoke:
            invoke()
            waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main hidden", interval=0.002)
            invoked = time.monotonic()
            invoke()
            waiting.wait_until(main.viewable, waiting.CHANGE, "main mapped", interval=0.001)
            figures["shortcut_to_mapped_ms"] = round((time.monotonic() - invoked) * 1000, 1)
        return figures
    finally:
        processes.kill_tree(proc)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", type=Path, default=ROOT / "build" / "src" / "nelv")
    parser.add_argument("--settle", type=float, default=10.0)
    args = parser.parse_args()
    # The shell starts in a directory of its own.
    args.binary = args.binary.resolve()
    if not network.isolate():
        raise SystemExit("needs root: the site's port is built into the shell, so the run takes a network of its own")
    site = Site(47811)
    site.start()
    with tempfile.TemporaryDirectory(prefix="nelv-wayland-bench-") as temp:
        temp = Path(temp)
        results = {}

        x = XSession(temp / "x", environment.base_env(), docks=False)
        bus = SessionBus(temp / "x", environment.base_env())
        (temp / "x").mkdir()
        try:
            x.start()
            bus.start()
            work = temp / "x-run"
            work.mkdir()
            env = environment.program_env(x.display_name, bus.address, work / "home", work / "runtime")
            results["Xvfb + openbox"] = measure(args.binary, env, Windows(x), site, work, args.settle)
        finally:
            bus.stop()
            x.stop()

        kwin = KWinSession(temp / "kwin", environment.base_env())
        (temp / "kwin").mkdir()
        try:
            kwin.start()
            work = temp / "kwin-run"
            work.mkdir()
            env = environment.program_env(kwin.display_name, kwin.bus_address, work / "home", work / "runtime")
            env.update(WAYLAND_DISPLAY=kwin.wayland_display, XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE",
                       GDK_BACKEND="x11")
            results["kwin_wayland, XWayland"] = measure(
                args.binary, env, Windows(kwin), site, work, args.settle,
                invoke=lambda: kwin.invoke_shortcut("nelvmusic", "toggle-window"))
        finally:
            kwin.stop()
    site.stop()
    for name, figures in results.items():
        print(f"{name}: {figures}")
    x_figures, kwin_figures = results.values()
    print(f"ratio kwin / Xvfb: start {kwin_figures['start_s'] / x_figures['start_s']:.2f}, "
          f"PSS {kwin_figures['pss_mib'] / x_figures['pss_mib']:.2f}")


if __name__ == "__main__":
    main()
