#!/usr/bin/python3
"""Saves a picture of a window once it shows a painted page: waits (with a
deadline) until the mapped window with the given WM_WINDOW_ROLE shows more
than a plain colour, then writes what it shows to a PNG file.

A window another one of ours still covers (the splash, above main for the
moment of the handoff) is not what a user goes on seeing: it waits for those.

usage: capture_painted.py ROLE OUT.png [SECONDS]"""

import subprocess
import sys
import time

from Xlib import X, display, error

# A page that has painted shows content over its background; a window that
# has not shows one colour (its own background, or the theme's). Painted means
# content from top to bottom over this share of the window's height: the
# splash's logo above its spinner, the site's header down to its controls.
PAINTED_SPAN = 0.4
CONTENT_CONTRAST = 24
STEP = 4

def find(d, role):
    role_atom = d.intern_atom("WM_WINDOW_ROLE")
    pending = [d.screen().root]
    while pending:
        window = pending.pop()
        try:
            pending.extend(window.query_tree().children)
            prop = window.get_full_property(role_atom, X.AnyPropertyType)
        except error.XError:
            continue
        if prop is not None and prop.value.decode(errors="replace") == role:
            return window
    return None


def covered(d, window):
    """Whether a viewable top-level of ours other than `window` overlaps it."""
    def frame_of(w):
        geometry = w.get_geometry()
        origin = w.translate_coords(d.screen().root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height
    try:
        x, y, width, height = frame_of(window)
        pid_atom = d.intern_atom("_NET_WM_PID")
        ours = window.get_full_property(pid_atom, X.AnyPropertyType)
        pending = [d.screen().root]
        while pending:
            other = pending.pop()
            pending.extend(other.query_tree().children)
            if other.id == window.id or other.get_attributes().map_state != X.IsViewable:
                continue
            theirs = other.get_full_property(pid_atom, X.AnyPropertyType)
            if ours is None or theirs is None or list(theirs.value) != list(ours.value):
                continue
            ox, oy, owidth, oheight = frame_of(other)
            if ox < x + width and x < ox + owidth and oy < y + height and y < oy + oheight:
                return True
    except error.XError:
        return True
    return False


def painted_image(window):
    try:
        if window.get_attributes().map_state != X.IsViewable:
            return None
        geometry = window.get_geometry()
        image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    except error.XError:
        return None
    data, width, height = image.data, geometry.width, geometry.height
    background = data[8:11]
    rows = [y for y in range(0, height, STEP)
            if any(max(abs(a - b) for a, b in zip(data[(y * width + x) * 4:(y * width + x) * 4 + 3], background))
                   > CONTENT_CONTRAST for x in range(0, width, STEP))]
    painted = rows and rows[-1] - rows[0] >= PAINTED_SPAN * height
    return (data, width, height) if painted else None


def main():
    role, out = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 60)
    d = display.Display()
    while time.monotonic() < deadline:
        window = find(d, role)
        shot = painted_image(window) if window is not None and not covered(d, window) else None
        if shot:
            data, width, height = shot
            subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-",
                            "-alpha", "off", out], input=data, check=True)
            return 0
        time.sleep(0.01)
    print(f"the {role!r} window showed no painted page in time", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
