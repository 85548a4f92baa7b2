#!/usr/bin/python3
"""What starting from the AppImage adds to the shell's start: the runtime, the
FUSE mount (or the extraction) and AppRun, before the shell's own code runs.

    bench/appimage_exec.py APPIMAGE [--rounds 30]

Each run starts the program without a display, so the shell loads all its
libraries and ends at its first GTK call (status 101); what differs between
the AppImage and its AppDir's executable run directly (the same file) is
what the AppImage adds in front. Rounds alternate the three ways to start;
the figures are medians of wall time from exec to exit.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path


def once(argv, env):
    started = time.monotonic()
    status = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if status != 101:
        raise SystemExit(f"{argv[0]} ended with {status}, not the shell's 101 for a missing display")
    return (time.monotonic() - started) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("appimage", type=Path)
    parser.add_argument("--rounds", type=int, default=30)
    args = parser.parse_args()
    appimage = args.appimage.resolve()
    with tempfile.TemporaryDirectory(prefix="nelv-appimage-bench-") as home:
        base = {"PATH": "/usr/bin:/bin", "HOME": home, "TMPDIR": home}
        ways = {
            "AppDir's executable": ([str(appimage.with_name("NelvMusic.AppDir") / "usr/bin/nelvmusic")], base),
            "AppImage, FUSE": ([str(appimage)], base),
            "AppImage, extract-and-run": ([str(appimage)], dict(base, APPIMAGE_EXTRACT_AND_RUN="1")),
        }
        times = {name: [] for name in ways}
        for round_number in range(args.rounds + 1):  # the first round warms the page cache
            names = list(ways)
            order = names[round_number % 3:] + names[:round_number % 3]
            for name in order:
                took = once(*ways[name])
                if round_number:
                    times[name].append(took)
        loads = os.getloadavg()
    plain = statistics.median(times["AppDir's executable"])
    print(f"{args.rounds} rounds, load average {loads[0]:.1f} at the end, {appimage.stat().st_size} bytes")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"{name:26} median {median:7.1f} ms  (+{median - plain:6.1f})  "
              f"quartiles {statistics.quantiles(values, n=4)[0]:7.1f} – {statistics.quantiles(values, n=4)[2]:7.1f}")


if __name__ == "__main__":
    main()
