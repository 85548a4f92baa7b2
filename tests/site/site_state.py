"""What the stand-in site remembers: the pages' reports, the knobs tests set, the
commands waiting for pages, and the gate that holds page loads back.

Everything here is shared between the server's request threads and the tests
that run the server in-process, so every access goes through one lock.
"""

import threading
import time

# Knobs a test may set per page path. A page request without a knob of its own
# gets these values.
DEFAULT_KNOBS = {
    "bridge": True,  # define window.__nelvDesktopBridge at all
    "bridge_methods": ["togglePlay", "next", "prev"],
    "delay_ms": 0,  # answer the page this much later
    "hold": False,  # answer the page only after release() (or stop/reset)
    "status": 200,  # answer the page with this HTTP status
    "frame": False,  # embed a same-origin frame that reports its own flag
    "command_channel": True,  # keep a long-poll open for test commands
    "audio_element": False,  # play through an HTML audio element (served WAV files) instead of WebAudio
    # With the audio element: load the first track at the page's load and
    # wait paused, as sites that show the last track ready at start do.
    "audio_preload": False,
    # Above 0: play from the load on, going to the next track every this many
    # seconds, with nobody to press a key (a benchmark's programs alike).
    "autoplay_seconds": 0,
    # Follow prefers-color-scheme with a light look as well, as a real site
    # does; off, the pages keep the dark look the other tests' colours expect.
    "light_scheme": False,
}

# A held page is answered after this long at the latest, so a forgotten
# release() cannot hang a request thread for ever.
HOLD_LIMIT_S = 120.0

# A command long-poll returns empty after this long and the page asks again.
LONG_POLL_S = 50.0


class KnobError(ValueError):
    pass


def _checked_knobs(knobs):
    checked = {}
    for name, value in knobs.items():
        if name not in DEFAULT_KNOBS:
            raise KnobError(f"unknown knob {name!r}")
        expected = type(DEFAULT_KNOBS[name])
        if expected is int and isinstance(value, bool) or not isinstance(value, expected):
            raise KnobError(f"knob {name!r} must be {expected.__name__}")
        if name == "bridge_methods" and not all(isinstance(m, str) for m in value):
            raise KnobError("knob 'bridge_methods' must list strings")
        if name == "status" and not 200 <= value <= 599:
            raise KnobError("knob 'status' must be an HTTP status")
        if name == "delay_ms" and not 0 <= value <= HOLD_LIMIT_S * 1000:
            raise KnobError("knob 'delay_ms' is out of range")
        checked[name] = value
    return checked


class SiteState:
    def __init__(self):
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._events = []
        self._knobs = {}
        self._commands = []
        # Command numbers keep growing across resets, so that a page still open
        # from before a reset never mistakes a new command for one it has seen.
        self._last_command = 0
        self._gate = threading.Event()
        self._closed = False

    # Events -------------------------------------------------------------

    def record(self, event):
        """Stores one event; the server adds its own receive time and sequence."""
        with self._lock:
            stored = dict(event)
            stored["seq"] = len(self._events)
            stored["received"] = time.time()
            self._events.append(stored)
            self._changed.notify_all()
            return stored

    def events(self, kind=None, path=None):
        with self._lock:
            return [
                dict(e)
                for e in self._events
                if (kind is None or e.get("type") == kind) and (path is None or e.get("path") == path)
            ]

    # Knobs --------------------------------------------------------------

    def configure(self, path="/", **knobs):
        checked = _checked_knobs(knobs)
        with self._lock:
            self._knobs.setdefault(path, {}).update(checked)
            if "hold" in checked and checked["hold"]:
                self._gate.clear()

    def knobs_for(self, path, overrides=None):
        with self._lock:
            merged = dict(DEFAULT_KNOBS)
            merged.update(self._knobs.get(path, {}))
        if overrides:
            merged.update(_checked_knobs(overrides))
        return merged

    # The gate for held page loads --------------------------------------

    def release(self):
        self._gate.set()

    def wait_for_release(self):
        self._gate.wait(HOLD_LIMIT_S)

    # Commands from tests to pages ---------------------------------------

    def command(self, path, name, **args):
        with self._lock:
            self._last_command += 1
            self._commands.append({"seq": self._last_command, "path": path, "command": name, "args": args})
            self._changed.notify_all()

    def command_seq(self):
        with self._lock:
            return self._last_command

    def commands_after(self, path, after, timeout=LONG_POLL_S):
        """Blocks until a command for path newer than after exists (or timeout)."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                pending = [c for c in self._commands if c["seq"] > after and c["path"] == path]
                remaining = deadline - time.monotonic()
                if pending or self._closed or remaining <= 0:
                    return pending
                self._changed.wait(remaining)

    # Whole state --------------------------------------------------------

    def reset(self):
        """Forgets events, knobs and commands and lets every held page through."""
        with self._lock:
            self._events.clear()
            self._knobs.clear()
            self._commands.clear()
            self._changed.notify_all()
        self._gate.set()

    def close(self):
        """Wakes every waiting request so that the server can stop at once."""
        with self._lock:
            self._closed = True
            self._changed.notify_all()
        self._gate.set()

    def reopen(self):
        with self._lock:
            self._closed = False
