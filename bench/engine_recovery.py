#!/usr/bin/python3
"""Engine recovery: how soon `main` shows the site again after its web
process is killed (kill -9, as the kernel's out-of-memory killer does).
Not a test: run it by hand, as root (a network namespace of its own).

    /usr/bin/python3 bench/engine_recovery.py [--runs 10] [--binary build/src/nelv]

Each run starts a fresh shell on the stand-in site, waits until main shows
the player, kills every web process of the shell and takes two times from
the kill: to the new page's load event (the site's report of it) and to
the first sample of main's pixels, taken after that load, that shows the
player again (sampled every 10 ms), and notes when main first stopped
showing the player. The medians are the figures.
"""

import argparse
import json
import os
import signal
import statistics
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "bench"))

from harness import network, waiting  # noqa: E402
from site_recovery import Bench  # noqa: E402
from test_engine_death import web_processes  # noqa: E402
from test_site_reload import shows_player  # noqa: E402


def recovery(bench):
    bench.site_up()
    shell = bench.shell()
    try:
        main = shell.wait_handoff()
        bench.site.wait_events("load", "/")
        waiting.wait_until(lambda: shows_player(main), waiting.LOAD, "the player painted in main")
        engines = waiting.wait_until(lambda: web_processes(shell), waiting.LOAD, "the web process")
        time.sleep(2)  # the start's own work done
        killed = time.monotonic()
        for engine in engines:
            os.kill(engine, signal.SIGKILL)
        # Whether the dead page's last picture stays on the screen until the
        # new one paints, or the view goes blank meanwhile.
        blanked = loaded = None
        while time.monotonic() - killed < 120:
            now = time.monotonic()
            player = shows_player(main)
            if not player and blanked is None:
                blanked = now
            if loaded is None and len(bench.site.events("load", "/")) >= 2:
                loaded = now
            if loaded is not None and player:
                break
            time.sleep(0.01)
        else:
            raise AssertionError("main did not show the player again within 120 s")
        painted = time.monotonic()

        def since_kill(moment):
            return None if moment is None else round((moment - killed) * 1000)

        return {"blank_ms": since_kill(blanked), "load_event_ms": since_kill(loaded), "painted_ms": since_kill(painted)}
    finally:
        shell.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--binary", type=Path, default=REPO / "build" / "src" / "nelv")
    options = parser.parse_args()

    isolated = network.isolate()
    bench = Bench(options.binary.resolve(), Path(tempfile.mkdtemp(prefix="nelv-engine-recovery-")))
    try:
        bench.start()
        runs = []
        for _ in range(options.runs):
            runs.append(recovery(bench))
            print(json.dumps(runs[-1]), flush=True)
        print(json.dumps({
            "network_namespace": isolated,
            "runs": runs,
            "load_event_median_ms": statistics.median(run["load_event_ms"] for run in runs),
            "painted_median_ms": statistics.median(run["painted_ms"] for run in runs),
        }, indent=2))
        return 0
    finally:
        bench.stop()


if __name__ == "__main__":
    sys.exit(main())
