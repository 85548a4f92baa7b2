#!/usr/bin/python3
"""A second start that only hands a command over (`nelvmusic --next`, as a desktop shortcut runs it),
timed side by side with the same call made straight over D-Bus (`gdbus call`).

Runs the shell in a session of its own (Xvfb, openbox, a private bus, the stand-in site, in a
private network namespace: run as root), waits until its page has loaded and it owns the
single-instance name, then has `farm-bench --vs` start the two commands in turn, A B A B …, each from
its start to its exit. Every `--next` reaches the page, so the site steps through its tracks meanwhile.

Usage: bench/second_start.py [--shell build/src/nelv] [--other-shell PATH] [--runs 30]
(a loopback build, scripts/build, for the stand-in site on 127.0.0.1:47811). --other-shell times
another build's `--next` into the same running shell as well: a build from before the change, for one.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bridge_latency import _events  # noqa: E402
from harness import waiting  # noqa: E402
from harness.bus import owned_on  # noqa: E402
from mpris_latency import _start_shell, _stop  # noqa: E402
from startup.session import enter_private_network, stand_in_site_session  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
SITE_PORT = 47811
INSTANCE_NAME = "ru.nelvmusic.desktop.SingleInstance"
INSTANCE_PATH = "/ru/nelvmusic/desktop/SingleInstance"


def _arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", type=Path, default=REPO / "build" / "src" / "nelv")
    parser.add_argument("--other-shell", type=Path, help="another build whose --next is timed as well")
    parser.add_argument("--runs", type=int, default=30, help="pairs timed (farm-bench's -n)")
    return parser.parse_args(argv)



def _side_by_side(command, env, runs):
    """farm-bench's report of `command` against the direct call, as it prints it."""
    direct = (f"gdbus call --session --dest {INSTANCE_NAME} --object-path {INSTANCE_PATH} "
              "--method org.SingleInstance.DBus.ExecuteCallback \"['nelvmusic','--next']\" /")
    result = subprocess.run(["farm-bench", "-n", str(runs), "--warmup", "2", "--timeout", "600",
                             "--vs", direct, "--", *command], env=env, capture_output=True, text=True,
                            check=True, timeout=700)
    return result.stdout


def main(argv):
    args = _arguments(argv)
    for shell in filter(None, (args.shell, args.other_shell)):
        if not shell.is_file():
            sys.exit(f"no shell at {shell}: build it with scripts/build first")
    enter_private_network()
    with tempfile.TemporaryDirectory(prefix="nelv-second-start-") as tmp, \
            stand_in_site_session(Path(tmp), SITE_PORT) as (session, site):
        shell = None
        try:
            home = Path(tmp) / "home"
            shell = _start_shell(args.shell, session, home)
            waiting.wait_until(lambda: any(e.get("path") == "/" for e in _events(site, "load")), 60,
                               "the site to load in main")
            waiting.wait_until(lambda: owned_on(session.bus_address, INSTANCE_NAME), 10, "the single-instance name")
            env = session.program_env(Path(tmp) / "home-second") | {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
            print(f"A: {args.shell} --next    B: the same call with gdbus call\n")
            print(_side_by_side([str(args.shell), "--next"], env, args.runs))
            if args.other_shell:
                print(f"A: {args.other_shell} --next    B: the same call with gdbus call\n")
                print(_side_by_side([str(args.other_shell), "--next"], env, args.runs))
            assert shell.poll() is None, "the running shell ended during the benchmark"
        finally:
            if shell is not None:
                _stop(shell)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
