#!/usr/bin/python3
"""Memory over hours: the shell plays the stand-in site through a real HTML
audio element (into a PulseAudio null sink) for a long while, changing track
every 30 s, with the mini-player shown half the time and main hidden half of
every 10 minutes, while the proportional set size (PSS) of the shell's whole
process tree, and of each process in it, is sampled every 30 s.

    /usr/bin/python3 bench/memory_soak.py run --minutes 125 --out-dir out/soak [--binary build/src/nelv]
    /usr/bin/python3 bench/memory_soak.py plot out/soak/memory_soak.json [--png bench/memory_soak.png]

`compare` runs programs side by side on the same page, each on a display
and session bus of its own (so that none covers another's window, each
renders every frame, and no shell hands over to another): the shell with and
without each of its two engine levers (environment switches of one build), a
plain GTK + WebKitGTK window (bench/floor/floor.c) with the shell's engine
environment, and Chromium `--app`. The page is the stand-in site's player,
which plays from its load on and changes track every 30 s by itself, or
bench/heavy_page, which starts on a key press and then does the same. Every
process tree's memory and CPU time are sampled every 30 s; `plot-compare`
draws them and fits their slopes, CPU and track-change latencies.

    /usr/bin/python3 bench/memory_soak.py compare --minutes 60 --page heavy --out-dir out/compare
    /usr/bin/python3 bench/memory_soak.py plot-compare out/compare/memory_compare.json \
        [--png bench/memory_compare.png]

`run` rewrites <out-dir>/memory_soak.json after every sample, so a run cut
short still leaves its samples, and plots them when it ends. `plot` draws
the tree's and each kind of process's PSS over time and fits a least-squares
line to the samples after the first 10 minutes: the slope, in % of the
tree's mean PSS over the fitted window per hour, is printed on the plot and to
stdout. Not a test: run it by hand, as root (a network namespace of its own,
so the shell's built-in loopback port meets no one else's).
"""

import argparse
import datetime
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

MINI_PLAYER, SHOW = "Мини-плеер", "Показать NelvMusic"
ROLLUP_FIELDS = ("Rss", "Pss", "Pss_Anon", "Pss_File", "Pss_Shmem", "Private_Dirty", "Swap")
KINDS = ("shell", "web", "network", "other")


# Sampling -------------------------------------------------------------------

def _rollup(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            name, _, rest = line.partition(":")
            if name in ROLLUP_FIELDS:
                values[name] = int(rest.split()[0])  # kB
    return values


def _kind(pid, shell_pid):
    if pid == shell_pid:
        return "shell"
    try:
        argv0 = Path(open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")[0].decode(errors="replace")).name
    except OSError:
        return None
    if argv0 == "WebKitWebProcess":
        return "web"
    if argv0 == "WebKitNetworkProcess":
        return "network"
    return "other"


def sample_tree(shell_pid, descendants):
    """PSS and friends of the shell and every descendant, in KiB, per process and per kind."""
    per_process = []
    for pid in [shell_pid, *descendants(shell_pid)]:
        kind = _kind(pid, shell_pid)
        try:
            values = _rollup(pid)
        except (OSError, ValueError):
            continue  # gone meanwhile
        if kind is None:
            continue
        per_process.append({"pid": pid, "kind": kind, **values})
    by_kind = {kind: sum(p["Pss"] for p in per_process if p["kind"] == kind) for kind in KINDS}
    return {"tree_pss_kib": sum(p["Pss"] for p in per_process), "pss_by_kind_kib": by_kind,
            "processes": per_process}


def smaps_breakdown(pid, top=12):
    """Where a process's PSS lies: named mappings summed by name, and the largest anonymous ones.

    Anonymous memory is most of a web process: the page's JavaScript heap
    (libpas / bmalloc regions), glibc's heap and per-thread arenas (WebKit's
    C++ objects, GStreamer's buffers) and the decoded-image and tile caches all
    live there, so the largest anonymous regions are kept with their sizes,
    which tell arenas (64 MiB reservations) from the allocator's regions."""
    named, anonymous = {}, []
    current = None
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            for line in smaps:
                head = line.split()
                if "-" in head[0] and not head[0].endswith(":"):
                    start, end = (int(x, 16) for x in head[0].split("-"))
                    name = head[5] if len(head) > 5 else "[anon]"
                    current = {"name": name, "size_kib": (end - start) // 1024, "perms": head[1],
                               "start": head[0].split("-")[0], "pss": 0}
                    if name == "[anon]":
                        anonymous.append(current)
                elif head[0] == "Pss:" and current is not None:
                    current["pss"] = int(head[1])
                    if current["name"] != "[anon]":
                        named[current["name"]] = named.get(current["name"], 0) + current["pss"]
    except OSError:
        return None
    anonymous.sort(key=lambda region: -region["pss"])
    biggest_named = dict(sorted(named.items(), key=lambda item: -item[1])[:top])
    return {"anon_pss_kib": sum(r["pss"] for r in anonymous), "anon_regions": len(anonymous),
            "largest_anon": anonymous[:top], "largest_named_kib": biggest_named}


# The run --------------------------------------------------------------------

class Soak:
    def __init__(self, options, shell, site, tray, x_session, pulse, bus_address, waiting):
        self.o, self.shell, self.site, self.tray, self.x, self.pulse = options, shell, site, tray, x_session, pulse
        self.waiting = waiting
        self.env = {"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": bus_address, "LANG": "C.UTF-8"}
        self.started = time.monotonic()
        self.actions, self.failures = [], []

    def at(self):
        return round(time.monotonic() - self.started, 1)

    def playerctl(self, *args):
        result = subprocess.run(["playerctl", "-p", "nelvmusic", *args], env=self.env, capture_output=True,
                                text=True, timeout=10)
        return result.stdout.strip()

    def audio_reports(self):
        return sorted(self.site.events("audio", "/"), key=lambda event: event["seq"])

    def wait_audio_advancing(self, src=None, timeout=30.0):
        """Waits for two progress reports of the audio element, playing src, with its time advancing."""
        def advancing():
            progress = [e for e in self.audio_reports() if e["reason"] == "progress"]
            if len(progress) < 2:
                return None
            last, before = progress[-1], progress[-2]
            fine = (not last["paused"] and last["currentTime"] > before["currentTime"]
                    and last["src"] == before["src"] and (src is None or last["src"] == src))
            return last if fine else None

        seen = len(self.audio_reports())
        # Reports made before this wait started tell of an earlier track.
        return self.waiting.wait_until(lambda: len(self.audio_reports()) >= seen + 2 and advancing(), timeout,
                                       f"the audio element to play {src or 'a track'} with its time advancing")

    def act(self, name, action):
        began = time.monotonic()
        try:
            detail = action()
            self.actions.append({"at": round(began - self.started, 1), "action": name,
                                 "took": round(time.monotonic() - began, 2), **(detail or {})})
        except (AssertionError, subprocess.SubprocessError, OSError) as error:
            self.failures.append({"at": round(began - self.started, 1), "action": name, "error": str(error)[:500]})
            print(f"[{self.at()}] {name} FAILED: {error}", flush=True)

    def start_playing(self):
        self.playerctl("play-pause")
        self.waiting.wait_until(lambda: self.playerctl("status") == "Playing", 10, "MPRIS to say Playing")
        report = self.wait_audio_advancing(timeout=40)
        return {"src": report["src"], "currentTime": report["currentTime"], "streams": len(self.pulse.playing_streams())}

    def next_track(self):
        before = self.playerctl("metadata", "title")
        self.playerctl("next")
        title = self.waiting.wait_until(lambda: (t := self.playerctl("metadata", "title")) != before and t, 10,
                                        "the track to change")
        return {"title": title}

    def check_audio(self):
        """The element plays, its time advancing, into the null sink: read from the
        page's last two progress reports, so the check never holds up a sample."""
        progress = [e for e in self.audio_reports() if e["reason"] == "progress"]
        assert len(progress) >= 2, "fewer than two progress reports"
        last, before = progress[-1], progress[-2]
        age = time.time() - last["received"]
        assert age < 25, f"the last progress report is {age:.0f} s old"
        assert not last["paused"], f"the audio element is paused: {last}"
        assert last["src"] != before["src"] or last["currentTime"] > before["currentTime"], \
            f"the audio element's time stands still: {before} then {last}"
        streams = self.pulse.playing_streams()
        assert streams, "no stream plays into the null sink"
        return {"src": last["src"], "currentTime": round(last["currentTime"], 1), "streams": len(streams),
                "errors": sum(1 for e in self.audio_reports() if e.get("error"))}

    def set_mini_player(self, shown):
        mini = self.shell.window("mini-player")
        if mini is not None and mini.viewable() == shown:
            return {"shown": shown, "already": True}
        self.tray.click(MINI_PLAYER)
        self.waiting.wait_until(
            lambda: (w := self.shell.window("mini-player")) is not None and w.viewable() == shown, 10,
            f"the mini-player to be {'shown' if shown else 'hidden'}")
        return {"shown": shown}

    def set_main(self, shown):
        main = self.shell.window("main")
        if main.viewable() == shown:
            return {"shown": shown, "already": True}
        if shown:
            self.tray.click(SHOW)
        else:
            self.x.press("ctrl+alt+v")
        self.waiting.wait_until(lambda: main.viewable() == shown, 10, f"main to be {'shown' if shown else 'hidden'}")
        return {"shown": shown}


def schedule(options):
    """The timed actions of a run as (seconds, name, argument), in order."""
    end = options.minutes * 60
    events = []
    t = options.track_seconds
    while t < end:
        events.append((t, "next_track", None))
        t += options.track_seconds
    # The mini-player is shown for the first half of every period, from a
    # quarter period in, so its changes fall between main's.
    t = options.mini_period / 4
    while t < end:
        events.append((t, "set_mini_player", True))
        if t + options.mini_period / 2 < end:
            events.append((t + options.mini_period / 2, "set_mini_player", False))
        t += options.mini_period
    t = options.main_period / 2
    while t < end:
        events.append((t, "set_main", False))
        if t + options.main_period / 2 < end:
            events.append((t + options.main_period / 2, "set_main", True))
        t += options.main_period
    # Half a track in: a track change tears its pipeline down and makes the
    # next one, which takes a moment to reach the sink.
    t = options.audio_check_seconds + options.track_seconds / 2
    while t < end:
        events.append((t, "check_audio", None))
        t += options.audio_check_seconds
    return sorted(events, key=lambda event: event[0])


def write_json(path, document):
    temporary = path.with_suffix(".json.part")
    temporary.write_text(json.dumps(document, indent=1, ensure_ascii=False))
    os.replace(temporary, path)


def start_bus_and_sound(bus, pulse):
    """The session bus with a panel's watcher on it (so the shell's tray
    registers as on a desktop) and the sound sink; returns the watcher."""
    from harness.status_notifier import StatusNotifierWatcher

    bus.start()
    watcher = StatusNotifierWatcher(bus.address)
    watcher.start()
    pulse.start()
    return watcher


def start_playing_site(site, **front_page):
    """The stand-in site with its audio element. The real site has no
    test-command long-poll; a soak needs none."""
    for path in ("/", "/desktop/mini-player"):
        site.configure(path, command_channel=False)
    site.configure("/", audio_element=True, **front_page)
    site.start()


def run(options):
    from harness import environment, network, processes, waiting
    from harness.bus import SessionBus
    from harness.sound_servers import PulseNullSink
    from harness.shell import Shell
    from harness.site import Site
    from harness.xsession import XSession
    from harness.xwindows import Windows
    from tray_helpers import wait_tray_item

    out_dir = options.out_dir.resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    json_path = out_dir / "memory_soak.json"
    isolated = network.isolate()
    work = Path(tempfile.mkdtemp(prefix="nelv-memsoak-", dir="/tmp"))
    x_session, bus = XSession(work, environment.base_env()), SessionBus(work, environment.base_env())
    pulse = PulseNullSink(work, environment.base_env())
    site = Site(options.site_port)
    watcher = shell = tray = None
    document = {
        "started_utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "binary": str(options.binary.resolve()), "commit": options.commit, "workdir": str(work),
        "network_namespace": isolated, "options": {k: str(v) for k, v in vars(options).items()},
        "samples": [], "breakdowns": [], "actions": [], "failures": [], "finished": False,
    }
    try:
        x_session.start()
        watcher = start_bus_and_sound(bus, pulse)
        start_playing_site(site)
        env = environment.program_env(x_session.display_name, bus.address, work / "home", work / "runtime")
        env["PULSE_SERVER"] = pulse.server
        env.update(item.split("=", 1) for item in options.shell_env)
        (work / "shell").mkdir()
        shell = Shell(options.binary.resolve(), env, work / "shell", Windows(x_session))
        document["shell_pid"] = shell.pid
        shell.wait_handoff()
        site.wait_events("load", "/")
        tray = wait_tray_item(watcher, bus.address, shell)
        soak = Soak(options, shell, site, tray, x_session, pulse, bus.address, waiting)
        soak.act("start_playing", soak.start_playing)
        if soak.failures:
            raise RuntimeError(f"playing did not start: {soak.failures}")
        soak.started = time.monotonic()  # the clock of the samples and the schedule
        print(f"playing; sampling every {options.sample_seconds} s for {options.minutes} min into {json_path}",
              flush=True)

        pending = schedule(options)
        end = options.minutes * 60
        next_sample, next_breakdown = 0.0, 0.0
        while shell.running():
            now = soak.at()
            if now >= next_sample:
                entry = {"t": now, "utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                         "mini_player_shown": bool((w := shell.window("mini-player")) and w.viewable()),
                         "main_shown": shell.window("main").viewable(),
                         **sample_tree(shell.pid, processes.descendants)}
                document["samples"].append(entry)
                if now >= next_breakdown:
                    document["breakdowns"].append({
                        "t": now, "processes": {f"{p['kind']}:{p['pid']}": smaps_breakdown(p["pid"])
                                                for p in entry["processes"]}})
                    next_breakdown += options.breakdown_seconds
                document["actions"], document["failures"] = soak.actions, soak.failures
                write_json(json_path, document)
                print(f"[{now:7.1f}] tree {entry['tree_pss_kib'] / 1024:7.1f} MiB  "
                      + "  ".join(f"{k} {v / 1024:6.1f}" for k, v in entry["pss_by_kind_kib"].items()), flush=True)
                next_sample += options.sample_seconds
                if now >= end:
                    break
            if pending and soak.at() >= pending[0][0]:
                _, name, argument = pending.pop(0)
                action = getattr(soak, name)
                soak.act(name if argument is None else f"{name}({argument})",
                         action if argument is None else (lambda a=action, v=argument: a(v)))
                continue
            wake = min(next_sample, pending[0][0] if pending else next_sample)
            time.sleep(max(0.05, min(1.0, wake - soak.at())))
        document["shell_running_at_end"] = shell.running()
        document["actions"], document["failures"] = soak.actions, soak.failures
        document["finished"] = True
        document["ended_utc"] = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
        write_json(json_path, document)
    except Exception as error:  # noqa: BLE001 — the partial document says what happened
        document["error"] = f"{type(error).__name__}: {error}"
        document["site_events"] = [e for e in site.events() if e.get("type") != "request"][-60:]
        write_json(json_path, document)
        raise
    finally:
        if tray is not None:
            tray.close()
        if shell is not None:
            shell.kill()
        site.stop()
        pulse.stop()
        if watcher is not None:
            watcher.stop()
        bus.stop()
        x_session.stop()
    return plot(json_path, options.png or out_dir / "memory_soak.png", options.skip_minutes)


# Side by side ---------------------------------------------------------------

# The shell with and without each of its engine levers (src/platform:
# web_context_memory.cpp, web_process/full_collection.cpp), each switched off
# by an environment variable, so that one build serves every variant.
SHELL_VARIANTS = {
    "shell": {},
    "shell-no-pressure": {"NELV_MEMORY_PRESSURE": "off"},
    "shell-no-collection": {"NELV_FULL_COLLECTION": "off"},
    "shell-no-levers": {"NELV_MEMORY_PRESSURE": "off", "NELV_FULL_COLLECTION": "off"},
}
ALL_PROGRAMS = (*SHELL_VARIANTS, "floor", "chromium")
DEFAULT_PROGRAMS = ("shell", "shell-no-pressure", "shell-no-collection", "shell-no-levers", "chromium")
COMPARE_COLOURS = {"shell": "tab:blue", "shell-no-pressure": "tab:purple", "shell-no-collection": "tab:cyan",
                   "shell-no-levers": "tab:red", "floor": "tab:orange", "chromium": "tab:green"}
COMPARE_LABELS = {"shell": "the shell, both levers", "shell-no-pressure": "the shell without memory-pressure settings",
                  "shell-no-collection": "the shell without the periodic full collection",
                  "shell-no-levers": "the shell without either lever",
                  "floor": "plain WebKitGTK window (shell's engine environment)", "chromium": "Chromium --app"}
# Where the shell keeps the footprint its memory-pressure settings are made from.
FOOTPRINT_RECORD = Path(".cache") / "ru.nelvmusic.desktop" / "web-process-footprint"


def document_programs(document):
    return document.get("programs_run") or ["shell", "floor", "chromium"]


def engine_environment():
    """What the shell sets for the engine before it starts (src/platform): the
    plain window runs with the same, so that the two differ only in the shell."""
    env = {"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR": "1"}
    if not any(name.startswith("renderD") for name in (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else [])):
        env.update(GDK_GL="disable", WEBKIT_DISABLE_COMPOSITING_MODE="1", WEBKIT_DISABLE_DMABUF_RENDERER="1")
    return env


def build_floor(out_dir):
    binary = out_dir / "floor"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True, text=True,
                           check=True).stdout.split()
    subprocess.run(["gcc", "-O2", "-o", str(binary), str(REPO / "bench" / "floor" / "floor.c"), *flags], check=True)
    return binary


def stream_pids(pulse):
    """The process id behind each stream that plays into the null sink now; None when the
    sound server did not answer in time."""
    listing = pulse.pactl("list", "sink-inputs")
    if listing is None:
        return None
    return [int(line.split("=", 1)[1].strip().strip('"')) for line in listing.splitlines()
            if line.strip().startswith("application.process.id")]


def engine_footprint_kib(pid):
    """The web engine's own measure of a process (WTF's memoryFootprint on Linux,
    what its memory-pressure settings are compared with): private dirty memory of
    the mappings without a file, the heap and the stacks."""
    total, anonymous = 0, False
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            head = line.split()
            if head and "-" in head[0] and not head[0].endswith(":"):
                path = head[5] if len(head) > 5 else ""
                anonymous = path == "" or path == "[heap]" or path.startswith("[stack")
            elif anonymous and head and head[0] == "Private_Dirty:":
                total += int(head[1])
    return total


def cpu_seconds(pid):
    """utime + stime of one process, in seconds."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sample_pids(pids, cpu_seen):
    """Memory of each process now, and the CPU time of the tree so far: `cpu_seen`
    keeps each pid's last reading, so that a process that ended still counts."""
    per_process = []
    for pid in pids:
        try:
            entry = {"pid": pid, "comm": Path(f"/proc/{pid}/comm").read_text().strip(), **_rollup(pid)}
            if entry["comm"] == "WebKitWebProces":
                entry["engine_footprint_kib"] = engine_footprint_kib(pid)
            cpu_seen[pid] = cpu_seconds(pid)
            per_process.append(entry)
        except (OSError, ValueError, IndexError):
            continue  # gone meanwhile
    return {"tree_pss_kib": sum(p["Pss"] for p in per_process),
            "tree_anon_kib": sum(p.get("Pss_Anon", 0) for p in per_process),
            "cpu_s": round(sum(cpu_seen.values()), 2),
            "web_processes": sorted(p["pid"] for p in per_process if p["comm"] == "WebKitWebProces"),
            "processes": per_process}


class StandInPage:
    """The stand-in site's player: an audio element, the next track every
    `track_seconds` by itself, its progress bar drawn every frame."""

    def __init__(self, port, track_seconds):
        from harness.site import Site
        self.site = Site(port)
        self.track_seconds = track_seconds

    def start(self):
        start_playing_site(self.site, autoplay_seconds=int(self.track_seconds))

    @property
    def url(self):
        return self.site.origin + "/"

    def loads(self):
        return len(self.site.events("load", "/"))

    def track_changes(self):
        return []

    def begin(self, session, waiting):
        """It plays from its load on."""

    def stop(self):
        self.site.stop()


class HeavyPage:
    """bench/heavy_page: a large script that renders its playlist again at
    every track change (30 s tones), a clock on a timer and a CSS spinner."""

    def __init__(self, port):
        sys.path.insert(0, str(REPO / "bench" / "heavy_page"))
        from server import HeavyPageSite
        self.site = HeavyPageSite(port)

    def start(self):
        self.site.start()

    @property
    def url(self):
        return self.site.origin + "/"

    def loads(self):
        return len(self.site.reports("load"))

    def load_ids(self):
        return [report["id"] for report in self.site.reports("load")]

    def track_changes(self):
        return [report for report in self.site.reports() if report.get("kind") != "progress"]

    def begin(self, session, waiting):
        """WebKit lets the page start its sound only on a user's gesture: a key
        pressed in the window of the program that loaded last, until it plays."""
        load_id = self.load_ids()[-1]

        def playing():
            if any(r["id"] == load_id for r in self.site.reports("track")):
                return True
            session.press("k")
            return False
        waiting.wait_until(playing, waiting.LOAD, "the page to play after a key press", interval=2.0)

    def stop(self):
        self.site.stop()


def compare(options):
    from harness import environment, network, processes, waiting
    from harness.bus import SessionBus
    from harness.sound_servers import PulseNullSink
    from harness.shell import Shell
    from harness.xsession import XSession
    from harness.xwindows import Windows
    sys.path.insert(0, str(REPO / "bench"))
    from startup import proc_tree

    names = [name.strip() for name in options.programs.split(",") if name.strip()]
    unknown = [name for name in names if name not in ALL_PROGRAMS]
    if unknown or not names:
        raise SystemExit(f"unknown programs {unknown}; choose from {', '.join(ALL_PROGRAMS)}")
    out_dir = options.out_dir.resolve()
    out_dir.mkdir(parents=True, exist_ok=True)
    json_path = out_dir / "memory_compare.json"
    isolated = network.isolate()
    # Chromium's helpers leave its tree; reparented here, they are still found.
    proc_tree.become_subreaper()
    work = Path(tempfile.mkdtemp(prefix="nelv-memcompare-", dir="/tmp"))
    floor_binary = (options.floor or build_floor(out_dir)) if "floor" in names else None
    sessions = {name: XSession(work / f"x-{name}", environment.base_env()) for name in names}
    # A bus for each program: a shell finding another on its bus would hand
    # over to it and end (single instance).
    buses = {name: SessionBus(work / f"bus-{name}", environment.base_env()) for name in names}
    pulse = PulseNullSink(work, environment.base_env())
    page = HeavyPage(options.site_port) if options.page == "heavy" else StandInPage(options.site_port,
                                                                                      options.track_seconds)
    watchers, shells, others = [], {}, {}
    document = {
        "started_utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "binary": str(options.binary.resolve()), "commit": options.commit, "workdir": str(work),
        "network_namespace": isolated, "options": {k: str(v) for k, v in vars(options).items()},
        "page": options.page, "programs_run": names, "shell_variants": {n: SHELL_VARIANTS[n] for n in names
                                                                        if n in SHELL_VARIANTS},
        "engine_environment": engine_environment(), "samples": [], "finished": False,
    }
    try:
        for name, session in sessions.items():
            (work / f"x-{name}").mkdir()
            session.start()
        from harness.status_notifier import StatusNotifierWatcher
        for name, bus in buses.items():
            (work / f"bus-{name}").mkdir()
            bus.start()
            watchers.append(StatusNotifierWatcher(bus.address))
            watchers[-1].start()
        pulse.start()
        page.start()

        def program_env(name):
            env = environment.program_env(sessions[name].display_name, buses[name].address, work / name / "home",
                                          work / name / "runtime")
            env["PULSE_SERVER"] = pulse.server
            return env

        profile = work / "chromium" / "profile"
        roots, load_order = {}, []
        # One at a time, each until its page has loaded: the page's reports then
        # tell which program made them, and no start competes with another's.
        for name in names:
            loads_before = page.loads()
            if name in SHELL_VARIANTS:
                env = dict(program_env(name), **SHELL_VARIANTS[name])
                env.update(item.split("=", 1) for item in options.shell_env)
                if options.footprint_kib:
                    record = work / name / "home" / FOOTPRINT_RECORD
                    record.parent.mkdir(parents=True, exist_ok=True)
                    record.write_text(f"{options.footprint_kib * 1024}\n")
                (work / name / "shell").mkdir(parents=True, exist_ok=True)
                shells[name] = Shell(options.binary.resolve(), env, work / name / "shell", Windows(sessions[name]))
                roots[name] = shells[name].pid
                shells[name].wait_handoff()
            elif name == "floor":
                others[name] = processes.start([str(floor_binary), page.url],
                                               dict(program_env(name), **engine_environment()), work / "floor.log")
                roots[name] = others[name].pid
            else:
                others[name] = processes.start(
                    [options.chromium, "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                     "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={profile}", f"--app={page.url}"],
                    program_env(name), work / "chromium.log")
                roots[name] = others[name].pid
            waiting.wait_until(lambda: page.loads() > loads_before, waiting.LOAD, f"{name}'s page to load")
            page.begin(sessions[name], waiting)
            load_order.append(name)
        document["pids"] = roots
        if isinstance(page, HeavyPage):
            document["load_ids"] = dict(zip(load_order, page.load_ids()))
        waiting.wait_until(lambda: len(stream_pids(pulse) or []) >= len(names), waiting.LOAD,
                           "every program to play into the null sink")
        started = time.monotonic()
        print(f"all {len(names)} play; sampling every {options.sample_seconds} s for {options.minutes} min "
              f"into {json_path}", flush=True)
        end, next_sample = options.minutes * 60, 0.0
        cpu_seen = {name: {} for name in names}

        def alive():
            return [name for name in names
                    if not (shells[name].running() if name in shells else others[name].poll() is None)]

        while True:
            now = round(time.monotonic() - started, 1)
            if now >= next_sample:
                trees = {name: proc_tree.tree(root, cmdline_marker=str(profile) if name == "chromium" else None)
                         for name, root in roots.items()}
                playing = stream_pids(pulse)
                entry = {"t": now, "utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                         "loads": page.loads(),
                         "playing": {name: None if playing is None else any(pid in trees[name] for pid in playing)
                                     for name in names},
                         "programs": {name: sample_pids(sorted(trees[name]), cpu_seen[name]) for name in names}}
                document["samples"].append(entry)
                document["track_changes"] = page.track_changes()
                write_json(json_path, document)
                print(f"[{now:7.1f}] " + "  ".join(
                    f"{name} {entry['programs'][name]['tree_anon_kib'] / 1024:6.1f}"
                    f"{'' if entry['playing'][name] is not False else ' (silent)'}" for name in names)
                    + " MiB anon", flush=True)
                next_sample += options.sample_seconds
                if now >= end:
                    break
            if ended := alive():
                document["error"] = "a program ended: " + ", ".join(ended)
                break
            time.sleep(max(0.05, min(1.0, next_sample - (time.monotonic() - started))))
        for name in shells:
            record = work / name / "home" / FOOTPRINT_RECORD
            document.setdefault("footprint_records", {})[name] = (
                record.read_text().strip() if record.exists() else None)
        document["finished"] = "error" not in document
        document["ended_utc"] = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
        write_json(json_path, document)
    except Exception as error:  # noqa: BLE001 — the partial document says what happened
        document["error"] = f"{type(error).__name__}: {error}"
        write_json(json_path, document)
        raise
    finally:
        for shell in shells.values():
            shell.kill()
        for proc in others.values():
            processes.kill_tree(proc)
        page.stop()
        pulse.stop()
        for watcher in watchers:
            watcher.stop()
        for bus in buses.values():
            bus.stop()
        for session in sessions.values():
            session.stop()
    return plot_compare(json_path, options.png or out_dir / "memory_compare.png", options.skip_minutes)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else None


def compare_slopes(document, skip_minutes):
    """Per program: the least-squares slope of its tree's PSS and anonymous PSS
    after skip_minutes, in MiB/h and in % of its mean PSS over that stretch per
    hour; its CPU over that stretch in % of one core; whether it ever stopped
    playing or loaded its page again; its track changes' latency (heavy page)."""
    samples = [s for s in document["samples"] if s["t"] >= skip_minutes * 60]
    if len(samples) < 3:
        return None
    ts = [s["t"] for s in samples]
    result = {"samples": len(samples), "from_minute": round(ts[0] / 60, 1), "to_minute": round(ts[-1] / 60, 1),
              "loads_at_start": document["samples"][0].get("loads"), "loads_at_end": samples[-1].get("loads"),
              "programs": {}}
    ids = {id_: name for name, id_ in document.get("load_ids", {}).items()}
    for name in document_programs(document):
        pss = [s["programs"][name]["tree_pss_kib"] for s in samples]
        anon = [s["programs"][name]["tree_anon_kib"] for s in samples]
        mean = sum(pss) / len(pss)
        pss_slope, anon_slope = fit(ts, pss)[0], fit(ts, anon)[0]
        fitted = {
            "mean_mib": round(mean / 1024, 1),
            "mib_per_hour": round(pss_slope * 3600 / 1024, 2),
            "pct_per_hour": round(100 * pss_slope * 3600 / mean, 2) if mean else None,
            "anon_mib_per_hour": round(anon_slope * 3600 / 1024, 2),
            "silent_samples": sum(1 for s in samples if s["playing"][name] is False),
        }
        first, last = samples[0]["programs"][name], samples[-1]["programs"][name]
        if "cpu_s" in first:
            fitted["cpu_pct"] = round(100 * (last["cpu_s"] - first["cpu_s"]) / (ts[-1] - ts[0]), 2)
        if "web_processes" in first:
            seen = {pid for s in document["samples"] for pid in s["programs"][name]["web_processes"]}
            fitted["web_processes_seen"] = len(seen)
            footprints = [sum(p.get("engine_footprint_kib", 0) for p in s["programs"][name]["processes"])
                          for s in samples]
            fitted["engine_footprint_mib_median"] = round(percentile(footprints, 0.5) / 1024, 1)
        changes = [t for t in document.get("track_changes", [])
                   if t.get("kind") == "track" and ids.get(t.get("id")) == name]
        latencies = [t["latencyMs"] for t in changes]
        if latencies:
            works = [t["workMs"] for t in changes]
            fitted["track_changes"] = len(latencies)
            fitted["track_latency_ms_median"] = round(percentile(latencies, 0.5), 1)
            fitted["track_latency_ms_p90"] = round(percentile(latencies, 0.9), 1)
            fitted["track_work_ms_median"] = round(percentile(works, 0.5), 1)
        result["programs"][name] = fitted
    return result


def plot_compare(json_path, png_path, skip_minutes):
    loaded = load_for_plot(json_path)
    if loaded is None:
        return 1
    plt, document, samples, minutes = loaded
    result = compare_slopes(document, skip_minutes)
    figure, axis = plt.subplots(figsize=(13, 8.5), dpi=100)
    for name in document_programs(document):
        colour = COMPARE_COLOURS[name]
        label = COMPARE_LABELS[name]
        if result:
            fitted = result["programs"][name]
            label += f": anonymous {fitted['anon_mib_per_hour']:+.1f} MiB/h, PSS {fitted['mib_per_hour']:+.1f} MiB/h"
            if "cpu_pct" in fitted:
                label += f", CPU {fitted['cpu_pct']:.1f} %"
            if "track_latency_ms_median" in fitted:
                label += f", track change {fitted['track_latency_ms_median']:.0f} ms"
        axis.plot(minutes, [s["programs"][name]["tree_anon_kib"] / 1024 for s in samples], color=colour, lw=1.6,
                  label=label)
    if result:
        axis.axvline(skip_minutes, color="grey", lw=0.8, ls="--")
    axis.set_ylim(bottom=0)
    axis.set_xlabel("minutes since all play")
    axis.set_ylabel("anonymous PSS of the process tree, MiB")
    axis.set_title(f"{document.get('page', 'stand-in')} page, side by side, each on a display of its own "
                   f"({document.get('commit', '')[:10]}, started {document['started_utc']}, "
                   f"{minutes[-1]:.0f} min; slopes and CPU after {skip_minutes:g} min)", fontsize=10)
    axis.grid(alpha=0.3)
    # Below the axes: the lines of six programs leave no corner free.
    axis.legend(loc="upper center", bbox_to_anchor=(0.5, -0.09), fontsize=9)
    figure.tight_layout()
    figure.savefig(png_path)
    print(json.dumps({"png": str(png_path), "slopes": result, "finished": document.get("finished"),
                      "error": document.get("error")}, indent=1))
    return 0


# The plot -------------------------------------------------------------------

def fit(ts, values):
    """Least-squares slope (per second) and intercept."""
    n = len(ts)
    mean_t, mean_v = sum(ts) / n, sum(values) / n
    spread = sum((t - mean_t) ** 2 for t in ts)
    slope = sum((t - mean_t) * (v - mean_v) for t, v in zip(ts, values)) / spread if spread else 0.0
    return slope, mean_v - slope * mean_t


def slopes(document, skip_minutes):
    samples = [s for s in document["samples"] if s["t"] >= skip_minutes * 60]
    if len(samples) < 3:
        return None
    ts = [s["t"] for s in samples]
    tree = [s["tree_pss_kib"] for s in samples]
    tree_slope, _ = fit(ts, tree)
    mean_tree = sum(tree) / len(tree)
    result = {"samples": len(samples), "from_minute": round(ts[0] / 60, 1), "to_minute": round(ts[-1] / 60, 1),
              "tree_mean_mib": round(mean_tree / 1024, 1),
              "tree_pct_per_hour": round(100 * tree_slope * 3600 / mean_tree, 2),
              "tree_mib_per_hour": round(tree_slope * 3600 / 1024, 2), "by_kind_mib_per_hour": {}}
    for kind in KINDS:
        slope, _ = fit(ts, [s["pss_by_kind_kib"][kind] for s in samples])
        result["by_kind_mib_per_hour"][kind] = round(slope * 3600 / 1024, 2)
    # A library page's share of PSS falls when another program maps the same
    # library (others' WebKit processes on a shared machine) and rises when it
    # ends; the anonymous part, which is the processes' own, does not move so.
    anon_slope, _ = fit(ts, [tree_part(s, "Pss_Anon") for s in samples])
    result["tree_anon_pct_per_hour"] = round(100 * anon_slope * 3600 / mean_tree, 2)
    result["tree_anon_mib_per_hour"] = round(anon_slope * 3600 / 1024, 2)
    result["anon_by_kind_mib_per_hour"] = {
        kind: round(fit(ts, [tree_part(s, "Pss_Anon", kind) for s in samples])[0] * 3600 / 1024, 2)
        for kind in KINDS}
    return result


def tree_part(sample, field, kind=None):
    """One smaps_rollup field summed over the tree (or over one kind of process), in KiB."""
    return sum(p.get(field, 0) for p in sample["processes"] if kind is None or p["kind"] == kind)


def load_for_plot(json_path):
    """matplotlib's pyplot, a run's document, its samples and their minutes; None without samples."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    document = json.loads(Path(json_path).read_text())
    samples = document["samples"]
    if not samples:
        print("no samples", file=sys.stderr)
        return None
    return plt, document, samples, [s["t"] / 60 for s in samples]


def plot(json_path, png_path, skip_minutes):
    loaded = load_for_plot(json_path)
    if loaded is None:
        return 1
    plt, document, samples, minutes = loaded
    figure, axis = plt.subplots(figsize=(12, 6.5), dpi=100)
    axis.plot(minutes, [s["tree_pss_kib"] / 1024 for s in samples], color="black", lw=1.8, label="whole tree")
    colours = {"shell": "tab:blue", "web": "tab:orange", "network": "tab:green", "other": "tab:gray"}
    for kind in KINDS:
        values = [s["pss_by_kind_kib"][kind] / 1024 for s in samples]
        if any(values):
            axis.plot(minutes, values, color=colours[kind], lw=1.2,
                      label={"shell": "shell (nelv)", "web": "web process(es)", "network": "network process",
                             "other": "other descendants"}[kind])
    axis.plot(minutes, [tree_part(s, "Pss_Anon") / 1024 for s in samples], color="black", lw=1.0, ls=":",
              label="whole tree, anonymous PSS only")
    # Shade the mini-player's shown and main's hidden stretches on the top edge.
    top = max(s["tree_pss_kib"] for s in samples) / 1024 * 1.08
    for i, s in enumerate(samples[:-1]):
        if s.get("mini_player_shown"):
            axis.axvspan(minutes[i], minutes[i + 1], ymin=0.97, ymax=1.0, color="tab:purple", alpha=0.5, lw=0)
        if not s.get("main_shown", True):
            axis.axvspan(minutes[i], minutes[i + 1], ymin=0.94, ymax=0.97, color="tab:red", alpha=0.5, lw=0)
    result = slopes(document, skip_minutes)
    if result:
        fitted = [s for s in samples if s["t"] >= skip_minutes * 60]
        slope, intercept = fit([s["t"] for s in fitted], [s["tree_pss_kib"] for s in fitted])
        axis.plot([s["t"] / 60 for s in fitted], [(slope * s["t"] + intercept) / 1024 for s in fitted],
                  color="crimson", ls="--", lw=1.2, label=f"least squares after {skip_minutes:g} min")
        text = (f"slope after {skip_minutes:g} min: {result['tree_pct_per_hour']:+.2f} % of the tree's PSS per hour "
                f"({result['tree_mib_per_hour']:+.2f} MiB/h of {result['tree_mean_mib']:.0f} MiB; target < 2 %/h)\n"
                + ", ".join(f"{kind} {value:+.2f}" for kind, value in result["by_kind_mib_per_hour"].items())
                + " MiB/h\n"
                f"anonymous PSS only: {result['tree_anon_pct_per_hour']:+.2f} % of the tree's PSS per hour "
                f"({result['tree_anon_mib_per_hour']:+.2f} MiB/h; "
                + ", ".join(f"{kind} {value:+.2f}" for kind, value in result["anon_by_kind_mib_per_hour"].items())
                + ")")
        axis.text(0.01, 0.90, text, transform=axis.transAxes, fontsize=9, va="top",
                  bbox={"facecolor": "white", "alpha": 0.85, "edgecolor": "none"})
    axis.set_ylim(0, top * 1.12)
    axis.set_xlabel("minutes since playing started")
    axis.set_ylabel("PSS, MiB")
    axis.set_title(f"NelvMusic shell, memory over {minutes[-1]:.0f} min of playing "
                   f"({document.get('commit', '')[:10]}, started {document['started_utc']})\n"
                   "purple band: mini-player shown; red band: main hidden", fontsize=10)
    axis.grid(alpha=0.3)
    axis.legend(loc="lower right", fontsize=9)
    figure.tight_layout()
    figure.savefig(png_path)
    print(json.dumps({"png": str(png_path), "slope": result, "failures": len(document.get("failures", [])),
                      "actions": len(document.get("actions", [])), "finished": document.get("finished")}, indent=1))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    run_parser = commands.add_parser("run", help="run the soak")
    run_parser.add_argument("--minutes", type=float, default=125)
    run_parser.add_argument("--binary", type=Path, default=REPO / "build" / "src" / "nelv")
    run_parser.add_argument("--commit", default="", help="recorded in the JSON: the commit the binary was built from")
    run_parser.add_argument("--out-dir", type=Path, required=True)
    run_parser.add_argument("--png", type=Path, default=None, help="default: <out-dir>/memory_soak.png")
    run_parser.add_argument("--site-port", type=int, default=int(os.environ.get("NELV_SITE_PORT", "47811")),
                            help="the port the binary's built-in site origin names")
    run_parser.add_argument("--sample-seconds", type=float, default=30)
    run_parser.add_argument("--track-seconds", type=float, default=30)
    run_parser.add_argument("--mini-period", type=float, default=600, help="shown for the first half of each")
    run_parser.add_argument("--main-period", type=float, default=600, help="hidden for the second half of each")
    run_parser.add_argument("--audio-check-seconds", type=float, default=300)
    run_parser.add_argument("--breakdown-seconds", type=float, default=600,
                            help="how often each process's mappings are summarised")
    run_parser.add_argument("--skip-minutes", type=float, default=10)
    run_parser.add_argument("--shell-env", action="append", default=[], metavar="NAME=VALUE",
                            help="for the shell and its web processes, e.g. JSC_logGC=1 (their output: the "
                                 "shell's stderr in the run's work directory)")
    compare_parser = commands.add_parser("compare", help="the shell's variants, a plain window and Chromium side by side")
    compare_parser.add_argument("--programs", default=",".join(DEFAULT_PROGRAMS),
                                help=f"comma-separated, of {', '.join(ALL_PROGRAMS)}")
    compare_parser.add_argument("--page", choices=("stand-in", "heavy"), default="stand-in",
                                help="the stand-in site's player, or bench/heavy_page")
    compare_parser.add_argument("--shell-env", action="append", default=[], metavar="NAME=VALUE",
                                help="for every shell and its web processes, e.g. JSC_logGC=1")
    compare_parser.add_argument("--footprint-kib", type=int, default=0,
                                help="the footprint each shell finds recorded by an earlier run (its memory-pressure "
                                     "settings are made from it); 0: none, a first run")
    compare_parser.add_argument("--minutes", type=float, default=120)
    compare_parser.add_argument("--binary", type=Path, default=REPO / "build" / "src" / "nelv")
    compare_parser.add_argument("--floor", type=Path, default=None, help="default: bench/floor/floor.c built here")
    compare_parser.add_argument("--chromium", default="/usr/bin/chromium")
    compare_parser.add_argument("--commit", default="", help="recorded in the JSON")
    compare_parser.add_argument("--out-dir", type=Path, required=True)
    compare_parser.add_argument("--png", type=Path, default=None, help="default: <out-dir>/memory_compare.png")
    compare_parser.add_argument("--site-port", type=int, default=int(os.environ.get("NELV_SITE_PORT", "47811")))
    compare_parser.add_argument("--sample-seconds", type=float, default=30)
    compare_parser.add_argument("--track-seconds", type=float, default=30)
    compare_parser.add_argument("--skip-minutes", type=float, default=10)
    plot_compare_parser = commands.add_parser("plot-compare", help="plot a side-by-side run's JSON")
    plot_compare_parser.add_argument("json", type=Path)
    plot_compare_parser.add_argument("--png", type=Path, default=REPO / "bench" / "memory_compare.png")
    plot_compare_parser.add_argument("--skip-minutes", type=float, default=10)
    plot_parser = commands.add_parser("plot", help="plot a run's JSON and print the slope")
    plot_parser.add_argument("json", type=Path)
    plot_parser.add_argument("--png", type=Path, default=REPO / "bench" / "memory_soak.png")
    plot_parser.add_argument("--skip-minutes", type=float, default=10)
    options = parser.parse_args()
    if options.command == "plot":
        return plot(options.json, options.png, options.skip_minutes)
    if options.command == "plot-compare":
        return plot_compare(options.json, options.png, options.skip_minutes)
    if options.command == "compare":
        return compare(options)
    return run(options)


if __name__ == "__main__":
    sys.exit(main())
