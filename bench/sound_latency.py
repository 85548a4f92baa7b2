#!/usr/bin/python3
"""Play -> sound: how long after a page calls audio.play() its first sample
reaches the sound server's sink, for the shell, a plain WebKitGTK window
(bench/floor/floor.c, with the shell's engine environment) and Chromium
--app, one after the other on the same page, on PulseAudio and on PipeWire
(pipewire-pulse), each with a null sink.

    /usr/bin/python3 bench/sound_latency.py [--binary build/src/nelv] [--runs 3] \
        [--servers pulseaudio,pipewire] [--programs shell,floor,chromium] [--out bench/sound_latency.json]

Cases: a track loaded and left paused 1, 3 and 8 s; a resume after a 3 s
pause; a source set in the play handler. The page (bench/sound_latency/page.html)
takes the moment of each play() call from performance.timeOrigin +
performance.now() and reports it to this script's server; the sink's monitor
is read by parec, and each block's samples are put on time.time()'s axis by
the block's arrival. Both are CLOCK_REALTIME on this machine, so the first
loud sample after the play moment, less that moment, is the latency; the
monitor's and parec's own few milliseconds are in every figure alike. Not a
test: run it by hand, as root (a network namespace of its own, so the
shell's built-in loopback port meets no one else's).
"""

import argparse
import datetime
import json
import math
import os
import statistics
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "bench"))

PORT = 47811  # the origin the loopback build of the shell has built in
PAGE = (REPO / "bench" / "sound_latency" / "page.html").read_bytes()
CASES = [("preloaded", 1), ("preloaded", 3), ("preloaded", 8), ("resumed", 3), ("at_play", 0)]
RATE, TRACK_SECONDS = 48000, 30
PROGRAMS = ("shell", "floor", "chromium")


def case_name(kind, wait):
    return {"preloaded": f"paused {wait} s", "resumed": f"resumed after {wait} s", "at_play": "source at play"}[kind]


def tone_wav(seconds=TRACK_SECONDS):
    """A 440 Hz tone that is loud from its first samples on."""
    frames = bytearray()
    for n in range(int(RATE * seconds)):
        frames += int(16000 * math.sin(2 * math.pi * 440 * n / RATE + math.pi / 2)).to_bytes(2, "little", signed=True)
    header = (b"RIFF" + (36 + len(frames)).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
              + (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + RATE.to_bytes(4, "little")
              + (2 * RATE).to_bytes(4, "little") + (2).to_bytes(2, "little") + (16).to_bytes(2, "little")
              + b"data" + len(frames).to_bytes(4, "little"))
    return header + bytes(frames)


class Steps:
    """What the page does next, handed out one at a time, and its reports."""

    def __init__(self):
        self._cond = threading.Condition()
        self._steps, self._reports, self._ready = [], {}, set()
        self.hellos = 0

    def push(self, **step):
        with self._cond:
            step["id"] = len(self._steps) + 1
            self._steps.append(step)
            self._cond.notify_all()
            return step["id"]

    def next_after(self, after, timeout=25):
        with self._cond:
            self._cond.wait_for(lambda: len(self._steps) > after, timeout)
            return self._steps[after] if len(self._steps) > after else None

    def count(self):
        with self._cond:
            return len(self._steps)

    def report(self, body):
        with self._cond:
            if "hello" in body:
                self.hellos += 1
            elif body.get("ready"):
                self._ready.add(body["id"])
            else:
                self._reports[body["id"]] = body
            self._cond.notify_all()

    def wait_report(self, step_id, timeout):
        with self._cond:
            if not self._cond.wait_for(lambda: step_id in self._reports, timeout):
                raise TimeoutError(f"no report of step {step_id} in {timeout} s")
            return self._reports[step_id]

    def wait_ready(self, step_id, timeout):
        with self._cond:
            if not self._cond.wait_for(lambda: step_id in self._ready, timeout):
                raise TimeoutError(f"step {step_id} was not ready in {timeout} s")

    def wait_hello(self, count, timeout):
        with self._cond:
            if not self._cond.wait_for(lambda: self.hellos >= count, timeout):
                raise TimeoutError("the page did not load")


def serve(steps, track):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def _send(self, status, body, kind, extra=()):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path, _, query = self.path.partition("?")
            if path == "/":
                self._send(200, PAGE, "text/html; charset=utf-8")
            elif path == "/next":
                after = int(query.partition("after=")[2] or 0)
                step = steps.next_after(after)
                self._send(200, json.dumps(step).encode() if step else b"null", "application/json")
            elif path == "/track.wav":
                self._track()
            else:
                self._send(404, b"", "text/plain")

        def _track(self):
            first, last = 0, len(track) - 1
            ranged = self.headers.get("Range", "").startswith("bytes=")
            if ranged:
                start, _, end = self.headers["Range"][6:].partition("-")
                first = int(start or 0)
                last = min(int(end), last) if end else last
            self._send(206 if ranged else 200, track[first:last + 1], "audio/wav",
                       [("Accept-Ranges", "bytes")] + ([("Content-Range", f"bytes {first}-{last}/{len(track)}")]
                                                       if ranged else []))

        def do_POST(self):
            body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))) or b"{}")
            steps.report(body)
            # A page that starts takes the steps from now on, not those of
            # the program before it.
            self._send(200, json.dumps({"after": steps.count()}).encode(), "application/json")

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # a program ended with a request open

    server = Server(("127.0.0.1", PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def launch(name, options, work, x_session, bus, sink, floor_binary):
    from harness import environment, processes
    from harness.shell import Shell
    from harness.xwindows import Windows
    from memory_soak import engine_environment

    env = environment.program_env(x_session.display_name, bus.address, work / name / "home", work / name / "runtime")
    env["PULSE_SERVER"] = sink.server
    if name == "shell":
        env.update(item.split("=", 1) for item in options.shell_env)
    url = f"http://127.0.0.1:{PORT}/"
    if name == "shell":
        shell = Shell(options.binary.resolve(), env, work / name, Windows(x_session))
        return shell.kill
    if name == "floor":
        proc = processes.start([str(floor_binary), url], dict(env, **engine_environment()), work / "floor.log")
    else:
        flags = ["--no-sandbox"] if os.geteuid() == 0 else []
        proc = processes.start(
            [options.chromium, *flags, "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={work / name / 'profile'}",
             f"--app={url}"], env, work / "chromium.log")
    return lambda: processes.kill_tree(proc)


def click_page(x_session):
    """A click in the middle of the focused window: the page's play button."""
    import subprocess
    env = x_session.env
    window = subprocess.run(["xdotool", "getactivewindow"], env=env, capture_output=True, text=True,
                            check=True).stdout.strip()
    geometry = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True, text=True,
        check=True).stdout.split())
    subprocess.run(["xdotool", "mousemove", "--window", window, str(int(geometry["WIDTH"]) // 2),
                    str(int(geometry["HEIGHT"]) // 2), "click", "1"], env=env, check=True)


def measure(steps, capture, x_session, kind, wait, run):
    """One case once: the latency in ms (None when no sound came), and what
    the page said of its position when it was stopped."""
    quiet_from = time.time()
    step_id = steps.push(kind=kind, wait=wait, src=f"/track.wav?run={run}-{kind}-{wait}-{time.time()}")
    steps.wait_ready(step_id, wait + 30)
    click_page(x_session)
    report = steps.wait_report(step_id, wait + 30)
    if "error" in report:
        raise RuntimeError(f"the page failed: {report['error']}")
    played = report["playedAt"] / 1000
    deadline = time.time() + wait + 6
    onset = None
    while onset is None and time.time() < deadline:
        onset = capture.first_onset_after(played - 0.05)
        time.sleep(0.02)
    time.sleep(0.6)
    stopped = steps.wait_report(steps.push(kind="stop"), 10)
    # The next case starts from silence.
    until = time.time() + 10
    while not capture.quiet_since(time.time() - 0.5) and time.time() < until:
        time.sleep(0.05)
    return {"case": case_name(kind, wait), "run": run, "played_at": played, "onset": onset,
            "latency_ms": None if onset is None else round((onset - played) * 1000, 1),
            "unsounded_before_quiet": not capture.quiet_since(quiet_from) and onset is None,
            "position": stopped}


def warm_up(sink, capture, work):
    """A fresh PulseAudio plays its first stream half a second late, whoever
    sends it: a short tone from paplay first, so that no program is the first."""
    import subprocess
    tone = work / "warm-up.wav"
    tone.write_bytes(tone_wav(seconds=0.3))
    started = time.time()
    subprocess.run(["paplay", "-s", sink.server, str(tone)], env=sink._env, check=True, timeout=30)
    until = time.time() + 10
    while capture.first_onset_after(started) is None and time.time() < until:
        time.sleep(0.05)
    while not capture.quiet_since(time.time() - 0.5) and time.time() < until:
        time.sleep(0.05)


def run(options):
    from harness import environment, network
    from harness.bus import SessionBus
    from harness.sound_servers import SERVERS, MonitorCapture
    from harness.xsession import XSession
    from memory_soak import build_floor

    isolated = network.isolate()
    work = Path(tempfile.mkdtemp(prefix="nelv-sound-", dir="/tmp"))
    (work / "bin").mkdir()
    floor_binary = options.floor or build_floor(work / "bin")
    steps = Steps()
    server = serve(steps, tone_wav())
    x_session, bus = XSession(work / "x", environment.base_env()), SessionBus(work, environment.base_env())
    (work / "x").mkdir()
    document = {"started_utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                "commit": options.commit, "network_namespace": isolated, "runs": options.runs,
                "shell_env": options.shell_env, "results": []}
    try:
        x_session.start()
        bus.start()
        for server_name in options.servers:
            sink = SERVERS[server_name](work / server_name, environment.base_env())
            sink.start()
            capture = MonitorCapture(sink, work / f"parec-{server_name}.log")
            try:
                warm_up(sink, capture, work / server_name)
                for program in options.programs:
                    (work / server_name / program).mkdir(parents=True, exist_ok=True)
                    stop = launch(program, options, work / server_name, x_session, bus, sink, floor_binary)
                    try:
                        steps.wait_hello(steps.hellos + 1, 90)
                        for kind, wait in CASES:
                            for index in range(options.runs):
                                result = measure(steps, capture, x_session, kind, wait, index)
                                result.update(server=server_name, program=program)
                                document["results"].append(result)
                                print(f"{server_name:10} {program:8} {result['case']:20} {result['latency_ms']} ms",
                                      flush=True)
                    finally:
                        stop()
            finally:
                capture.stop()
                sink.stop()
    finally:
        server.shutdown()
        bus.stop()
        x_session.stop()
        document["summary"] = summarise(document["results"])
        options.out.write_text(json.dumps(document, indent=1))
    print(table(document["summary"]))


def summarise(results):
    summary = {}
    for result in results:
        key = f"{result['server']}|{result['case']}"
        summary.setdefault(key, {}).setdefault(result["program"], []).append(result["latency_ms"])
    out = {}
    for key, programs in summary.items():
        sounded = {p: v for p, v in programs.items() if all(x is not None for x in v)}
        medians = {p: (statistics.median(sounded[p]) if p in sounded else None) for p in programs}
        worst = {p: (max(sounded[p]) if p in sounded else None) for p in programs}
        chromium = medians.get("chromium")
        # The target is set by Chromium's median; the shell meets it when
        # every one of its runs does.
        target = None if chromium is None else max(2 * chromium, chromium + 150)
        out[key] = {"median_ms": medians, "max_ms": worst, "all_ms": programs, "target_ms": target,
                    "shell_within": None if target is None or worst.get("shell") is None
                    else worst["shell"] <= target}
    return out


def table(summary):
    lines = ["| server | case | shell | plain WebKitGTK | Chromium | target | shell within |",
             "|---|---|---|---|---|---|---|"]

    def cell(row, program):
        if program not in row["median_ms"]:
            return "-"
        if row["median_ms"][program] is None:
            return "no sound"
        return f"{row['median_ms'][program]:.0f} (≤ {row['max_ms'][program]:.0f})"

    for key, row in summary.items():
        server, case = key.split("|")
        target = "-" if row["target_ms"] is None else f"{row['target_ms']:.0f}"
        lines.append(f"| {server} | {case} | {cell(row, 'shell')} | {cell(row, 'floor')} | {cell(row, 'chromium')} | {target} "
                     f"| {'yes' if row['shell_within'] else 'no' if row['shell_within'] is False else '-'} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", type=Path, default=REPO / "build" / "src" / "nelv")
    parser.add_argument("--floor", type=Path, default=None, help="default: bench/floor/floor.c built here")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--servers", type=lambda s: s.split(","), default=["pulseaudio", "pipewire"])
    parser.add_argument("--programs", type=lambda s: s.split(","), default=list(PROGRAMS))
    parser.add_argument("--shell-env", action="append", default=[], metavar="NAME=VALUE",
                        help="set for the shell alone (e.g. GST_DEBUG=pulse:5)")
    parser.add_argument("--out", type=Path, default=REPO / "bench" / "sound_latency.json")
    parser.add_argument("--commit", default=os.popen(f"git -C {REPO} rev-parse --short HEAD").read().strip())
    run(parser.parse_args())


if __name__ == "__main__":
    main()
