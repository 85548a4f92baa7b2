"""The programs the benchmark compares, and how each one tells that it is ready.

Each run of a program gets a Tracker that is fed what the driver sees: window
events from the X server, lines the program prints, and the page loads the
stand-in site's pages report. Times are time.monotonic() seconds.
"""

from dataclasses import dataclass, field
from pathlib import Path

# WebKit settings measured by turning them off through the environment, so
# that the product's own defaults stay as they are: accelerated compositing
# (software-rendered on a machine without a GPU), and the UI process's memory
# pressure monitor (a thread that wakes to read /proc/meminfo).
VARIANTS = {
    "nocomp": {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
    "nopressure": {"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR": "1"},
}


@dataclass
class Tracker:
    t0: float
    first_map: float | None = None
    ready: float | None = None
    notes: dict = field(default_factory=dict)

    def on_window(self, event):
        self.note_realized(event)

    def note_realized(self, event):
        """The first client window's creation, and each role's first appearance."""
        if event.kind == "created" and not event.override_redirect and "first_window_created" not in self.notes:
            self.notes["first_window_created"] = event.at
        if event.kind == "role" and event.role and f"{event.role}_realized" not in self.notes:
            self.notes[f"{event.role}_realized"] = event.at

    def on_line(self, line):
        pass

    def on_loads(self, loads):
        """loads: the site's load reports, each with "at" (monotonic) added."""
        pass

    def note_main_load(self, main):
        """Where the site's page spent its time: navigation start (the engine's
        request), first script and load event."""
        self.notes["main_load_event"] = main["at"]
        self.notes["main_navigation_start"] = main["navigation_at"]
        self.notes["main_first_script"] = main["first_script_at"]


def _top_load(loads, path):
    return next((load for load in loads if load.get("path") == path and load.get("top")), None)


class ShellTracker(Tracker):
    """Start: the splash mapped. Ready: main mapped and the splash gone."""

    def on_window(self, event):
        self.note_realized(event)
        if event.kind == "map" and event.role == "splash" and self.first_map is None:
            self.first_map = event.at
        elif event.kind == "map" and event.role == "main" and "main_mapped" not in self.notes:
            self.notes["main_mapped"] = event.at
        elif event.kind == "gone" and event.role == "splash" and "splash_gone" not in self.notes:
            self.notes["splash_gone"] = event.at
        if self.ready is None and "main_mapped" in self.notes and "splash_gone" in self.notes:
            self.ready = max(self.notes["main_mapped"], self.notes["splash_gone"])

    def on_loads(self, loads):
        main = _top_load(loads, "/")
        mini = _top_load(loads, "/desktop/mini-player")
        if main is not None:
            self.note_main_load(main)
            if "main_mapped" in self.notes:
                self.notes["handoff"] = self.notes["main_mapped"] - main["at"]
        if mini is not None:
            self.notes["mini_load_event"] = mini["at"]


class FloorTracker(Tracker):
    """Start: its window mapped. Ready: its own load-changed FINISHED."""

    def on_window(self, event):
        self.note_realized(event)
        if event.kind == "map" and event.role == "floor" and self.first_map is None:
            self.first_map = event.at

    def on_line(self, line):
        what, _, when = line.partition(" ")
        if what == "loaded" and self.ready is None:
            self.ready = float(when)
        elif what == "mapped":
            self.notes["self_mapped"] = float(when)

    def on_loads(self, loads):
        main = _top_load(loads, "/")
        if main is not None:
            self.note_main_load(main)


class ChromiumTracker(Tracker):
    """Start: its first managed window mapped. Ready: the page's load event."""

    def on_window(self, event):
        if (event.kind == "map" and not event.override_redirect and self.first_map is None
                and "chromium" in (event.wm_class or "").lower()):
            self.first_map = event.at

    def on_loads(self, loads):
        main = _top_load(loads, "/")
        if main is not None:
            self.note_main_load(main)
            if self.ready is None:
                self.ready = main["at"]


@dataclass
class Program:
    name: str
    tracker: type
    env: dict = field(default_factory=dict)
    prints_lines: bool = False
    cmdline_marker: bool = False  # find its processes by the profile directory too

    appimage: bool = False  # the shell started from its AppImage
    other_shell: bool = False  # the build given with --other-shell
    hidden: bool = False  # the floor loads hidden and shows its window when loaded
    painted_role: str | None = None  # the window whose map → painted page is measured
    splash_role: str | None = None  # a splash whose map → painted logo is measured too

    def argv(self, paths, url, profile: Path):
        if self.appimage:
            return [str(paths.appimage)]
        if self.tracker is ShellTracker:
            return [str(paths.other_shell if self.other_shell else paths.shell)]
        if self.tracker is FloorTracker:
            return [str(paths.floor), *(["--hidden"] if self.hidden else []), url]
        return [str(paths.chromium), "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={profile}", f"--app={url}"]


PROGRAMS = {
    "shell": Program("shell", ShellTracker, painted_role="main", splash_role="splash"),
    "shell-other": Program("shell-other", ShellTracker, painted_role="main", splash_role="splash",
                           other_shell=True),
    "floor": Program("floor", FloorTracker, prints_lines=True, painted_role="floor"),
    # Loads in a hidden window and shows it when loaded, as the shell's main is shown.
    "floor-hidden": Program("floor-hidden", FloorTracker, prints_lines=True, hidden=True, painted_role="floor"),
    "chromium": Program("chromium", ChromiumTracker, cmdline_marker=True),
    # The AppImage runs its files from a FUSE mount, or from a copy it extracts first.
    "appimage": Program("appimage", ShellTracker, appimage=True),
    "appimage-extract": Program("appimage-extract", ShellTracker, env={"APPIMAGE_EXTRACT_AND_RUN": "1"},
                                appimage=True),
} | {
    f"{base}-{variant}": Program(f"{base}-{variant}", tracker, env=env, prints_lines=tracker is FloorTracker)
    for variant, env in VARIANTS.items()
    for base, tracker in (("shell", ShellTracker), ("floor", FloorTracker))
}
