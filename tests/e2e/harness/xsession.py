"""An X session of our own: Xvfb on a free display, openbox managing it, and two
docks that take a strip off the top and the left, so that the work area
differs from the screen on both axes (a session without them is the bare screen)."""

import os
import random
import shlex
import subprocess

from Xlib import X, Xatom, Xutil, display
from Xlib import error as xerror
from Xlib.protocol import display as protocol_display
from Xlib.protocol import event as protocol_event

from harness import processes, waiting

SCREEN = (1920, 1080)
TOP_PANEL = 40
LEFT_DOCK = 100
WORK_AREA = (LEFT_DOCK, TOP_PANEL, SCREEN[0] - LEFT_DOCK, SCREEN[1] - TOP_PANEL)

# No key or mouse bindings: the window manager must not hold any key the shell
# grabs (media keys, Ctrl+Alt+V). One desktop, new windows get the focus.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


def _own_event_tables(init):
    # python-xlib keeps the extensions' opcodes and the tables of their events
    # and errors in class attributes that every connection shares: a second X
    # server whose extensions are numbered otherwise (XWayland beside Xvfb)
    # then breaks the first one's entries. Each connection gets its own.
    def with_own_tables(self, *args, **kwargs):
        self.extension_major_opcodes = {}
        self.event_classes = protocol_event.event_class.copy()
        self.error_classes = xerror.xerror_class.copy()
        init(self, *args, **kwargs)

    return with_own_tables


protocol_display.Display.__init__ = _own_event_tables(protocol_display.Display.__init__)


class XDisplayClient:
    """What the window helpers read from an X server: atoms and root window properties."""

    display = None

    def atom(self, name):
        return self.display.intern_atom(name)

    def root_property(self, name, kind):
        prop = self.display.screen().root.get_full_property(self.atom(name), kind)
        return list(prop.value) if prop is not None else None


class XSession(XDisplayClient):
    def __init__(self, workdir, base_env, docks=True):
        self.workdir = workdir
        self.base_env = base_env
        self._with_docks = docks
        self.display_name = None
        self.display = None
        self._xvfb = None
        self._openbox = None
        self._docks = []

    def start(self):
        self._start_xvfb()
        self.display = display.Display(self.display_name)
        self._start_openbox()
        if self._with_docks:
            self._add_docks()

    @property
    def env(self):
        return dict(self.base_env, DISPLAY=self.display_name)

    @property
    def pids(self):
        """The session's own processes."""
        return {proc.pid for proc in (self._xvfb, self._openbox) if proc is not None}

    def _start_xvfb(self):
        # A display number far from the usual :0, :1 and :99, so that nobody
        # else's client finds this server by accident; a taken one is retried.
        for _ in range(20):
            number = random.randrange(200, 1000)
            # -displayfd: Xvfb writes the number there once it accepts connections.
            read_end, write_end = os.pipe()
            try:
                self._xvfb = processes.start(
                    ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                     f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                    self.base_env, self.workdir / "xvfb.log", pass_fds=(write_end,),
                )
            finally:
                os.close(write_end)
            with os.fdopen(read_end, "rb") as reader:
                try:
                    processes.read_line(reader, waiting.START, "Xvfb to accept connections")
                except processes.EndOfOutput:
                    self._xvfb.wait()  # display taken: Xvfb gave up
                    continue
            self.display_name = f":{number}"
            return
        raise RuntimeError(f"no free X display found; see {self.workdir / 'xvfb.log'}")

    def _start_openbox(self):
        rc = self.workdir / "openbox-rc.xml"
        rc.write_text(OPENBOX_RC)
        # openbox runs the --startup command once it manages the screen; windows
        # mapped before that may be left unmanaged.
        ready = self.workdir / "openbox-ready"
        self._openbox = processes.start(
            ["openbox", "--sm-disable", "--config-file", str(rc), "--startup", f"touch {shlex.quote(str(ready))}"],
            self.env, self.workdir / "openbox.log",
        )
        waiting.wait_until(ready.exists, waiting.START, "openbox to manage the screen")

    def _add_docks(self):
        width, height = SCREEN
        # (geometry, _NET_WM_STRUT_PARTIAL): left, right, top, bottom, then the start/end pairs.
        docks = [
            ((0, 0, width, TOP_PANEL), [0, 0, TOP_PANEL, 0, 0, 0, 0, 0, 0, width - 1, 0, 0]),
            ((0, TOP_PANEL, LEFT_DOCK, height - TOP_PANEL), [LEFT_DOCK, 0, 0, 0, TOP_PANEL, height - 1, 0, 0, 0, 0, 0, 0]),
        ]
        root = self.display.screen().root
        for (x, y, w, h), strut in docks:
            dock = root.create_window(x, y, w, h, 0, X.CopyFromParent, background_pixel=0x202020)
            # A position the user chose: openbox keeps it instead of placing the dock itself.
            dock.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y, width=w, height=h)
            dock.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [self.atom("_NET_WM_WINDOW_TYPE_DOCK")])
            dock.change_property(self.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32, strut)
            dock.change_property(self.atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, strut[:4])
            dock.map()
            self._docks.append(dock)
        self.display.flush()
        waiting.wait_until(lambda: self.work_area() == WORK_AREA and WORK_AREA, waiting.START,
                           f"the work area {WORK_AREA}")

    # Root window ----------------------------------------------------------

    def work_area(self):
        """The work area of the current desktop as (x, y, width, height)."""
        area = self.root_property("_NET_WORKAREA", Xatom.CARDINAL)
        desktop = (self.root_property("_NET_CURRENT_DESKTOP", Xatom.CARDINAL) or [0])[0]
        return tuple(area[4 * desktop:4 * desktop + 4]) if area else None

    # Input ------------------------------------------------------------------

    def press(self, *keys):
        """Presses and releases key combinations (xdotool names, e.g. "ctrl+alt+v") through XTEST."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True,
                       timeout=waiting.CHANGE * waiting.SCALE)

    def click(self, x, y):
        """Moves the pointer to (x, y) on the root window and clicks the first button, through XTEST."""
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env, check=True,
                       timeout=waiting.CHANGE * waiting.SCALE)

    def stop(self):
        if self.display is not None:
            self.display.close()
            self.display = None
        for proc in (self._openbox, self._xvfb):
            if proc is not None:
                processes.stop(proc)
