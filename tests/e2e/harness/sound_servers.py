"""Sound servers of a session's own, each with one null sink, and a reader of
that sink's monitor.

A null sink renders in real time, as a sound card would, and nothing is heard;
its monitor source gives back what was played into it. PulseNullSink runs
PulseAudio itself; PipeWireNullSink runs PipeWire with WirePlumber and
pipewire-pulse (what most desktops run now), headless, on a private bus and
runtime directory. Both answer the PulseAudio protocol on `server`.
"""

import array
import subprocess
import threading
import time

from harness import processes, waiting

SINK = "nelv_null"
MONITOR = SINK + ".monitor"


class _NullSink:
    def __init__(self, workdir, base_env):
        self.root = workdir / self.kind
        self.root.mkdir(parents=True, exist_ok=True)
        self._env = dict(base_env, HOME=str(self.root), XDG_RUNTIME_DIR=str(self.root),
                         XDG_CONFIG_HOME=str(self.root / "config"))
        self._procs = []

    @property
    def server(self):
        return f"unix:{self.socket}"

    def pactl(self, *args):
        """pactl's output, or None when it failed or took over 10 s (a busy machine)."""
        try:
            result = subprocess.run(["pactl", "-s", self.server, *args], env=self._env, capture_output=True,
                                    text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 else None

    def playing_streams(self):
        """Sink inputs (streams playing into the null sink) now."""
        listing = self.pactl("list", "short", "sink-inputs")
        return [line for line in (listing or "").splitlines() if line.strip()]

    def _start(self, name, argv, env=None):
        self._procs.append(processes.start(argv, env or self._env, self.root / f"{name}.log"))

    def _wait_answer(self):
        waiting.wait_until(lambda: self.pactl("info") is not None, waiting.START,
                           f"{self.kind} to answer on {self.socket} (see {self.root})")

    def stop(self):
        for proc in reversed(self._procs):
            processes.stop(proc)
        self._procs.clear()


class PulseNullSink(_NullSink):
    kind = "pulseaudio"

    def __init__(self, workdir, base_env):
        super().__init__(workdir, base_env)
        self.socket = self.root / "native"

    def start(self):
        self._start("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--log-target=stderr", "-L", f"module-null-sink sink_name={SINK} rate=48000",
            "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}"])
        self._wait_answer()


class PipeWireNullSink(_NullSink):
    kind = "pipewire"

    def __init__(self, workdir, base_env):
        super().__init__(workdir, base_env)
        self.socket = self.root / "pulse" / "native"
        # WirePlumber wants a session bus; the session's own stays out of it.
        self._env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.root / 'bus'}"

    def start(self):
        self._start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                             f"--address=unix:path={self.root / 'bus'}"])
        waiting.wait_until((self.root / "bus").exists, waiting.START, "the sound server's bus")
        self._start("pipewire", ["pipewire"])
        waiting.wait_until((self.root / "pipewire-0").exists, waiting.START, f"PipeWire (see {self.root})")
        self._start("wireplumber", ["wireplumber"])
        self._start("pipewire-pulse", ["pipewire-pulse"])
        self._wait_answer()
        waiting.wait_until(lambda: self.pactl("load-module", "module-null-sink", f"sink_name={SINK}",
                                              "rate=48000") is not None, waiting.START, "a null sink on PipeWire")
        waiting.wait_until(lambda: self.pactl("set-default-sink", SINK) is not None and
                           f"Default Sink: {SINK}" in (self.pactl("info") or ""), waiting.START,
                           "the null sink to be PipeWire's default")


SERVERS = {"pulseaudio": PulseNullSink, "pipewire": PipeWireNullSink}


class MonitorCapture:
    """Reads the null sink's monitor with parec, mono 48 kHz, and keeps the
    moments sound begins after silence. A moment is on time.time()'s axis
    (CLOCK_REALTIME, the clock a page's Date.now() and performance.timeOrigin
    read): a block's arrival, less the samples in the block after the first
    loud one. What the monitor and parec hold back (a few milliseconds with a
    5 ms latency asked) is in every figure alike."""

    RATE = 48000
    LOUD = 300  # of 32767: the test tones are at least 16 times louder
    SILENCE = 0.1  # seconds of quiet before a sound counts as a new beginning

    def __init__(self, sink_server, log_path):
        self._lock = threading.Lock()
        self.onsets = []
        self.loud_samples = 0
        self._last_loud = None
        self._proc = processes.start(
            ["parec", "-s", sink_server.server, "-d", MONITOR, "--raw", "--format=s16le", "--channels=1",
             f"--rate={self.RATE}", "--latency-msec=5"],
            sink_server._env, log_path, stdout=subprocess.PIPE)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        stream = self._proc.stdout
        while True:
            block = stream.read(960)
            if not block:
                return
            arrived = time.time()
            samples = array.array("h")
            samples.frombytes(block[:len(block) // 2 * 2])
            for index, value in enumerate(samples):
                if abs(value) < self.LOUD:
                    continue
                at = arrived - (len(samples) - index) / self.RATE
                with self._lock:
                    self.loud_samples += 1
                    if self._last_loud is None or at - self._last_loud > self.SILENCE:
                        self.onsets.append(at)
                    self._last_loud = at

    def first_onset_after(self, moment):
        with self._lock:
            return next((at for at in self.onsets if at >= moment), None)

    def quiet_since(self, moment):
        """No loud sample since moment."""
        with self._lock:
            return self._last_loud is None or self._last_loud < moment

    def stop(self):
        processes.stop(self._proc)
