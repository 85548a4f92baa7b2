#!/usr/bin/python3
"""Start-up, memory and idle benchmark of the shell against two anchors: the floor
(a minimal GTK 3 + WebKitGTK 4.1 program) and Chromium in --app mode.

Runs every program in turn, round after round, under a session of its own
(Xvfb, openbox, a private bus, the stand-in site), and prints the medians and
the shell's figures against its targets. bench/run_startup.sh builds what this
needs and calls it; see bench/README.md.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from startup import proc_tree, report  # noqa: E402
from startup.map_watch import MapWatch  # noqa: E402
from startup.programs import PROGRAMS  # noqa: E402
from startup.runner import Run  # noqa: E402
from startup.session import Session, enter_private_network  # noqa: E402
from startup.site_client import SiteClient  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
SITE_PORT = 47811  # the origin the loopback build of the shell has built in


@dataclass
class Paths:
    shell: Path
    floor: Path
    chromium: Path
    appimage: Path | None
    paint_watch: Path
    other_shell: Path | None = None


def _arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", type=Path, default=REPO / "build-bench" / "src" / "nelv")
    parser.add_argument("--floor", type=Path, default=REPO / "build-bench" / "bench" / "floor")
    parser.add_argument("--chromium", type=Path, default=Path("/usr/bin/chromium"))
    parser.add_argument("--paint-watch", type=Path, default=REPO / "build-bench" / "bench" / "paint_watch",
                        help="bench/startup/paint_watch.c built: reads the shown window until the site is painted")
    parser.add_argument("--appimage", type=Path,
                        help="the AppImage the appimage programs start (scripts/package of the --shell build); "
                             "compare with --shell naming its AppDir's usr/bin/nelvmusic, the same file")
    parser.add_argument("--other-shell", type=Path,
                        help="another build of the shell, measured as the program shell-other: two ways of "
                             "starting compared side by side in one run")
    parser.add_argument("--programs", default="shell,floor,chromium,shell-nocomp,floor-nocomp",
                        help=f"comma-separated, of: {', '.join(PROGRAMS)}")
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured rounds first (page cache)")
    parser.add_argument("--settle", type=float, default=30.0, help="seconds from ready to the memory reading")
    parser.add_argument("--idle", type=float, default=120.0,
                        help="seconds over which idle switches are counted: long enough that a one-off "
                             "garbage collection, whose time varies, does not decide the figure")
    parser.add_argument("--nice", type=int, default=0,
                        help="niceness of the whole benchmark (session and programs); a negative value "
                             "keeps other work on a shared machine from disturbing the figures")
    parser.add_argument("--summarize", type=Path, metavar="DIR",
                        help="measure nothing: print the medians of the measured runs in DIR/runs.jsonl")
    parser.add_argument("--out", type=Path, default=REPO / "build-bench" / "bench-results",
                        help="a directory for this run's raw results and summary")
    return parser.parse_args(argv)


def _source_version():
    def git(*args):
        return subprocess.run(["git", "-C", str(REPO), *args], capture_output=True, text=True).stdout.strip()

    dirty = git("status", "--porcelain", "--", "src", "frontend-stub", "CMakeLists.txt")
    return git("rev-parse", "--short", "HEAD") + (" with uncommitted source changes" if dirty else "")


def _conditions(args, source, started, finished, loads):
    kernel = platform.release()
    with open("/proc/cpuinfo") as f:
        model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "?")
    return (f"Run {started:%Y-%m-%d %H:%M}–{finished:%H:%M} UTC; {os.cpu_count()} cores ({model}), kernel {kernel}, "
            f"{source}; "
            f"Xvfb 1920x1080x24 + openbox, no GPU; {args.runs} measured runs per program after {args.warmup} "
            f"warm-up round(s), alternating, niceness {args.nice}; memory {args.settle:.0f} s after ready, idle over the next "
            f"{args.idle:.0f} s; load average at run starts: median {statistics.median(loads):.2f}, "
            f"max {max(loads):.2f}.")


def main(argv):
    args = _arguments(argv)
    if args.summarize:
        with open(args.summarize / "runs.jsonl") as raw:
            results = [run for run in map(json.loads, raw) if not run["warmup"]]
        print(report.render(results, f"Runs of {args.summarize}"))
        return
    names = args.programs.split(",")
    unknown = [name for name in names if name not in PROGRAMS]
    if unknown:
        sys.exit(f"unknown programs: {', '.join(unknown)}")
    if any(name.startswith("appimage") for name in names) and not args.appimage:
        sys.exit("the appimage programs need --appimage")
    if "shell-other" in names and not args.other_shell:
        sys.exit("the program shell-other needs --other-shell")
    paths = Paths(args.shell.resolve(), args.floor.resolve(), args.chromium,
                  args.appimage.resolve() if args.appimage else None, args.paint_watch.resolve(),
                  args.other_shell.resolve() if args.other_shell else None)
    for path in {paths.shell if any(n.startswith("shell") for n in names) else None,
                 paths.floor if any(n.startswith("floor") for n in names) else None,
                 paths.chromium if "chromium" in names else None,
                 paths.appimage if any(n.startswith("appimage") for n in names) else None,
                 paths.other_shell if "shell-other" in names else None,
                 paths.paint_watch} - {None}:
        if not os.access(path, os.X_OK):
            sys.exit(f"missing program: {path} (bench/run_startup.sh builds and installs them)")

    if args.nice:
        os.nice(args.nice)
    enter_private_network()
    proc_tree.become_subreaper()
    started = datetime.datetime.now(datetime.timezone.utc)
    built = datetime.datetime.fromtimestamp(paths.shell.stat().st_mtime, datetime.timezone.utc)
    source = f"shell binary of {built:%Y-%m-%d %H:%M} UTC, repository at {_source_version()} when the run began"
    out = args.out / started.strftime("%Y%m%d-%H%M%S")
    out.mkdir(parents=True)
    workdir = Path(tempfile.mkdtemp(prefix="nelv-bench-"))
    session = Session(workdir / "session", REPO / "tests" / "site" / "server.py", SITE_PORT)
    results = []
    try:
        session.start()
        watch = MapWatch(session.display_name)
        site = SiteClient(f"http://127.0.0.1:{SITE_PORT}")
        url = f"http://127.0.0.1:{SITE_PORT}/"
        rounds = args.warmup + args.runs
        with open(out / "runs.jsonl", "w") as raw:
            for round_number in range(rounds):
                # Rotate the order so that no program always follows the same one.
                order = names[round_number % len(names):] + names[:round_number % len(names)]
                for name in order:
                    run = Run(PROGRAMS[name], paths, session, watch, site, url, workdir)
                    result = run.measure(args.settle, args.idle)
                    result["round"] = round_number
                    result["warmup"] = round_number < args.warmup
                    raw.write(json.dumps(result) + "\n")
                    raw.flush()
                    print(f"round {round_number + 1}/{rounds} {name:13} start {result['start_s'] * 1000:6.0f} ms  "
                          f"ready {result['ready_s'] * 1000:6.0f} ms  "
                          + (f"map→painted {result['map_to_painted_s'] * 1000:5.0f} ms  "
                             if result.get("map_to_painted_s") is not None else "")
                          + f"PSS {result['pss_mib']:5.0f} MiB  "
                          f"idle own {result['idle_own_cs']:5.2f}  tree {result['idle_tree_cs']:6.1f} cs/s"
                          + ("  (warm-up)" if result["warmup"] else ""), flush=True)
                    if not result["warmup"]:
                        results.append(result)
                    time.sleep(1)  # let the ended program's processes leave the scheduler
    finally:
        session.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    finished = datetime.datetime.now(datetime.timezone.utc)
    loads = [r["loadavg_before"] for r in results] or [0.0]
    summary = report.render(results, _conditions(args, source, started, finished, loads))
    (out / "summary.md").write_text(summary + "\n")
    print("\n" + summary + f"\n\nRaw results and this summary: {out}")


if __name__ == "__main__":
    main(sys.argv[1:])
