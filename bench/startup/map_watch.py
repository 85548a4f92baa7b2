"""Sees top-level windows map and unmap from outside the measured programs.

The root window's SubstructureNotify reports every window created on it; on each
we select StructureNotify at once, so its own MapNotify, UnmapNotify and
DestroyNotify reach us even after the window manager has reparented it into a
frame. A window that was mapped before our selection took effect is found by
asking its map state right after selecting, so no mapping is missed; its time
is then an upper bound. PropertyNotify of WM_WINDOW_ROLE tells when GTK realized
a window, hidden or not.
"""

import time
from dataclasses import dataclass

from Xlib import X, Xatom, display, error


@dataclass
class WindowEvent:
    kind: str  # "created", "role" (it got its WM_WINDOW_ROLE: GTK realized it), "map" or "gone"
    at: float  # time.monotonic() when the driver received it
    xid: int
    role: str | None = None
    wm_class: str | None = None
    pid: int | None = None
    override_redirect: bool = False


class MapWatch:
    def __init__(self, display_name):
        self._display = display.Display(display_name)
        self._display.set_error_handler(lambda *args: None)  # windows vanish under us; that is normal
        self._root = self._display.screen().root
        self._atoms = {name: self._display.intern_atom(name)
                       for name in ("WM_WINDOW_ROLE", "_NET_WM_PID", "WM_CLASS")}
        self._known = {}  # xid -> last WindowEvent of kind "map"
        self._root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._display.sync()

    def fileno(self):
        return self._display.fileno()

    def drain(self):
        """Every window event queued now, each with its receive time."""
        events = []
        while self._display.pending_events():
            event = self._display.next_event()
            at = time.monotonic()
            if event.type == X.CreateNotify and event.parent == self._root:
                events.extend(self._watch(event.window, at))
            elif event.type == X.MapNotify and event.event == event.window:
                events.append(self._describe("map", event.window, at, event.override))
            elif (event.type == X.PropertyNotify and event.atom == self._atoms["WM_WINDOW_ROLE"]
                  and event.state == X.PropertyNewValue):
                events.append(WindowEvent("role", at, event.window.id, self._text(event.window, "WM_WINDOW_ROLE")))
            elif event.type in (X.UnmapNotify, X.DestroyNotify) and event.event == event.window:
                known = self._known.pop(event.window.id, None)
                if known is not None:
                    events.append(WindowEvent("gone", at, event.window.id, known.role, known.wm_class, known.pid,
                                              known.override_redirect))
        return events

    def _watch(self, window, at):
        window.change_attributes(event_mask=X.StructureNotifyMask | X.PropertyChangeMask)
        try:
            attributes = window.get_attributes()
        except error.XError:
            return []
        events = [WindowEvent("created", at, window.id, override_redirect=bool(attributes.override_redirect))]
        # A role set before our selection took effect sends us no PropertyNotify.
        role = self._text(window, "WM_WINDOW_ROLE")
        if role is not None:
            events.append(WindowEvent("role", at, window.id, role))
        if attributes.map_state != X.IsUnmapped:
            events.append(self._describe("map", window, at, bool(attributes.override_redirect)))
        return events

    def _describe(self, kind, window, at, override_redirect):
        described = WindowEvent(kind, at, window.id, self._text(window, "WM_WINDOW_ROLE"),
                                self._text(window, "WM_CLASS"), self._cardinal(window, "_NET_WM_PID"),
                                bool(override_redirect))
        self._known[window.id] = described
        return described

    def _text(self, window, name):
        try:
            prop = window.get_full_property(self._atoms[name], X.AnyPropertyType)
        except error.XError:
            return None
        if prop is None:
            return None
        value = prop.value
        return (value.decode(errors="replace") if isinstance(value, bytes) else str(value)).strip("\0")

    def _cardinal(self, window, name):
        try:
            prop = window.get_full_property(self._atoms[name], Xatom.CARDINAL)
        except error.XError:
            return None
        return int(prop.value[0]) if prop is not None and len(prop.value) else None
