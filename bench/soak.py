#!/usr/bin/python3
"""Soak: the shell runs for a long while under Xvfb with the stand-in site
playing, while this script presses the media keys, toggles the mini-player
and main through the tray and Ctrl+Alt+V, and reloads the page, at a bounded
rate. Every action is checked to have taken effect; the shell process's
memory, file descriptors and threads (and its web processes' memory) are
sampled each minute. Not a test: run it by hand.

    /usr/bin/python3 bench/soak.py [--minutes 30] [--binary build/src/nelv] [--out soak.json]

It uses the end-to-end harness and, as root, a network namespace of its own.
"""

import argparse
import itertools
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from gi.repository import GLib

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from harness import environment, network, processes, waiting  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.shell import Shell  # noqa: E402
from harness.site import Site  # noqa: E402
from harness.status_notifier import StatusNotifierWatcher  # noqa: E402
from harness.xsession import XSession  # noqa: E402
from harness.xwindows import Windows  # noqa: E402
from tray_helpers import wait_tray_item  # noqa: E402

MEDIA_KEYS = {"XF86AudioPlay": "togglePlay", "XF86AudioNext": "next", "XF86AudioPrev": "prev"}
SHOW, MINI_PLAYER, PLAY_PAUSE = "Показать NelvMusic", "Мини-плеер", "Play/Pause"
ACTION_INTERVAL = 1.5  # seconds between the starts of two actions
RELOAD_EVERY = 20  # one action in this many is a reload of the page
SAMPLE_INTERVAL = 60.0


def proc_status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()[0] if value.split() else ""
    return fields


def sample(shell, started):
    status = proc_status(shell.pid)
    web_rss = 0
    for child in processes.descendants(shell.pid):
        try:
            web_rss += int(proc_status(child)["VmRSS"])
        except (OSError, KeyError):
            pass  # gone meanwhile
    return {
        "seconds": round(time.monotonic() - started, 1),
        "rss_kib": int(status["VmRSS"]),
        "threads": int(status["Threads"]),
        "fds": len(os.listdir(f"/proc/{shell.pid}/fd")),
        "children_rss_kib": web_rss,
    }


class Soak:
    def __init__(self, shell, site, tray, x_session):
        self.shell, self.site, self.tray, self.x = shell, site, tray, x_session
        self.done = {}
        self.failed = []
        self.slowest = {}  # seconds, per action
        self.started = time.monotonic()

    def bridge_calls(self):
        return [event["method"] for event in sorted(self.site.events("bridge"), key=lambda e: e["preciseAt"])]

    def expect_bridge(self, method, act):
        before = len(self.bridge_calls())
        act()
        calls = waiting.wait_until(lambda: c if len(c := self.bridge_calls()) > before else None,
                                   waiting.CHANGE, f"the page to run {method}")
        assert calls[before:] == [method], f"the page ran {calls[before:]}, not [{method!r}]"

    def media_key(self, key):
        self.expect_bridge(MEDIA_KEYS[key], lambda: self.x.press(key))

    def tray_play_pause(self):
        self.expect_bridge("togglePlay", lambda: self.tray.click(PLAY_PAUSE))

    def toggle_mini_player(self):
        mini = self.shell.window("mini-player")
        was = mini is not None and mini.viewable()
        self.tray.click(MINI_PLAYER)
        waiting.wait_until(lambda: (w := self.shell.window("mini-player")) is not None and w.viewable() != was,
                           waiting.CHANGE, "the mini-player to toggle")
        self.tray.wait_checked(MINI_PLAYER, not was)

    def toggle_main(self):
        main = self.shell.window("main")
        if main.viewable():
            self.x.press("ctrl+alt+v")
            waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "Ctrl+Alt+V to hide main")
        else:
            self.tray.click(SHOW)
            waiting.wait_until(main.viewable, waiting.CHANGE, "the tray to show main")

    def reload(self):
        loads = len(self.site.events("load", "/"))
        self.site.command("reload")
        self.site.wait_events("load", "/", count=loads + 1, timeout=waiting.LOAD)

    def run(self, action, *args):
        """Runs one action; a failure is recorded with its time and the soak goes on."""
        name = action.__name__ + (f"({args[0]})" if args else "")
        began = time.monotonic()
        try:
            action(*args)
            self.done[name] = self.done.get(name, 0) + 1
        except (AssertionError, GLib.Error, subprocess.SubprocessError) as error:
            self.failed.append({"action": name, "at_seconds": round(began - self.started, 1), "error": str(error)})
        took = time.monotonic() - began
        self.slowest[name] = round(max(self.slowest.get(name, 0.0), took), 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--binary", type=Path, default=REPO / "build" / "src" / "nelv")
    parser.add_argument("--out", type=Path, default=None)
    options = parser.parse_args()

    isolated = network.isolate()
    work = Path(tempfile.mkdtemp(prefix="nelv-soak-"))
    x_session, bus = XSession(work, environment.base_env()), SessionBus(work, environment.base_env())
    site = Site(int(os.environ.get("NELV_SITE_PORT", "47811")))
    watcher = shell = tray = None
    try:
        x_session.start()
        bus.start()
        watcher = StatusNotifierWatcher(bus.address)
        watcher.start()
        site.start()
        env = environment.program_env(x_session.display_name, bus.address, work / "home", work / "runtime")
        (work / "shell").mkdir()
        shell = Shell(options.binary.resolve(), env, work / "shell", Windows(x_session))
        shell.wait_handoff()
        site.wait_events("load", "/")
        tray = wait_tray_item(watcher, bus.address, shell)
        soak = Soak(shell, site, tray, x_session)

        actions = itertools.cycle(
            [(soak.media_key, key) for key in MEDIA_KEYS] + [(soak.toggle_mini_player,), (soak.tray_play_pause,),
                                                             (soak.toggle_main,), (soak.toggle_mini_player,)])
        started = soak.started = time.monotonic()
        samples = [sample(shell, started)]
        end = started + options.minutes * 60
        next_sample = started + SAMPLE_INTERVAL
        for count in itertools.count(1):
            now = time.monotonic()
            if now >= end or not shell.running():
                break
            soak.run(soak.reload) if count % RELOAD_EVERY == 0 else soak.run(*next(actions))
            if time.monotonic() >= next_sample:
                samples.append(sample(shell, started))
                next_sample += SAMPLE_INTERVAL
                print(json.dumps(samples[-1]), flush=True)
            time.sleep(max(0.0, now + ACTION_INTERVAL - time.monotonic()))  # the bounded rate
        running = shell.running()
        if running:
            samples.append(sample(shell, started))

        # Growth from the first sample after warm-up (the third minute) to the end.
        base = samples[min(3, len(samples) - 1)]
        report = {
            "minutes": options.minutes,
            "network_namespace": isolated,
            "shell_running_at_end": running,
            "actions_done": soak.done,
            "actions_failed": soak.failed,
            "slowest_action_seconds": soak.slowest,
            "samples": samples,
            "growth_after_warm_up": {key: samples[-1][key] - base[key]
                                     for key in ("rss_kib", "threads", "fds", "children_rss_kib")},
        }
        text = json.dumps(report, indent=2, ensure_ascii=False)
        if options.out:
            options.out.write_text(text)
        print(text)
        return 0 if running and not soak.failed else 1
    finally:
        if tray is not None:
            tray.close()
        if shell is not None:
            shell.kill()
        site.stop()
        if watcher is not None:
            watcher.stop()
        bus.stop()
        x_session.stop()


if __name__ == "__main__":
    sys.exit(main())
