#!/usr/bin/python3
"""A desktop panel's StatusNotifierWatcher on the benchmark's bus, as its own
process: the shell's tray indicator registers with it as on a real desktop,
instead of waiting for a panel that never comes. It is the end-to-end
harness's stand-in; this only runs it until terminated.

Usage: panel.py BUS_ADDRESS   (prints "ready" once it owns its bus name)
"""

import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

from harness.status_notifier import StatusNotifierWatcher  # noqa: E402


def main(address):
    watcher = StatusNotifierWatcher(address)
    watcher.start()
    print("ready", flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    watcher.stop()


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    main(sys.argv[1])
