"""What the user sees in the first seconds: the splash never shows the
toolkit theme's colour, the engine's default white or an unpainted window,
from the first frame the server shows of it until the handoff closes it,
whether the site answers at once or takes a while."""

import json
import time
from pathlib import Path

import pytest
from Xlib import X, error

from harness import waiting

SPLASH_SIZE = (220, 220)
# What a splash must never show: the theme's window colour (Adwaita), what a
# web view without a page paints, and what Xvfb shows of a window that
# nothing has painted yet.
WRONG_COLOURS = {"the theme colour": (246, 245, 244), "white": (255, 255, 255),
                 "an unpainted window": (0, 0, 0)}
# Points near the corners: the page's background once painted, the window's before.
CORNERS = [(4, 4), (215, 4), (4, 215), (215, 215)]
STARTS = 10


def pixel(data, x, y):
    offset = (y * SPLASH_SIZE[0] + x) * 4  # B G R x, 32 bits a pixel
    return data[offset + 2], data[offset + 1], data[offset]


def capture_splash(shell):
    """The corners of every frame of the splash from its map until it goes.

    Only the corners are kept: the frames come as fast as the server gives
    them, and whole images of a splash that stays up for seconds took
    gigabytes."""
    splash = waiting.wait_until(lambda: shell.window("splash"), waiting.START, "the splash window to exist",
                                interval=0.002)
    waiting.wait_until(splash.viewable, waiting.START, "the splash to be mapped", interval=0.001)
    frames = []
    deadline = time.monotonic() + waiting.LOAD * waiting.SCALE
    while time.monotonic() < deadline:
        try:
            image = splash._w.get_image(0, 0, *SPLASH_SIZE, X.ZPixmap, 0xFFFFFFFF)
        except (error.BadMatch, error.BadWindow, error.BadDrawable):
            return frames  # unmapped or destroyed: the handoff is done
        frames.append([pixel(image.data, *point) for point in CORNERS])
    raise waiting.Timeout(f"the splash was still up after {waiting.LOAD * waiting.SCALE:.0f} s")


@pytest.mark.parametrize("delay_ms", [0, 2500], ids=["site answers at once", "site answers in 2.5 s"])
def test_the_splash_is_the_page_colour_from_its_first_frame(launch, site, delay_ms):
    site.configure("/", delay_ms=delay_ms)
    for start in range(STARTS):
        shell = launch()
        frames = capture_splash(shell)
        assert frames, "frames of the splash were captured"
        for index, corners in enumerate(frames):
            wrong = [(name, point) for point, seen in zip(CORNERS, corners)
                     for name, colour in WRONG_COLOURS.items() if seen == colour]
            assert not wrong, f"start {start}, frame {index} of {len(frames)} shows {wrong}"
        shell.wait_handoff()
        shell.kill()


MAIN_FRAMES = 8
# Painted: content over the page's background from top to bottom over this
# share of the window's height, the site's header down to its controls.
PAINTED_SPAN = 0.4
CONTENT_CONTRAST = 24


def painted(data, width, height, step=8):
    def rgb(x, y):
        offset = (y * width + x) * 4
        return data[offset + 2], data[offset + 1], data[offset]

    background = rgb(2, 2)
    rows = [y for y in range(0, height, step)
            if any(max(abs(a - b) for a, b in zip(rgb(x, y), background)) > CONTENT_CONTRAST
                   for x in range(0, width, step))]
    return bool(rows) and rows[-1] - rows[0] >= PAINTED_SPAN * height


def repeats_across(data, width, period, span=(320, 80)):
    """Whether the frame's top left block comes again `period` pixels to the
    right: a picture the X server tiled over a window wider than it."""
    block_width, rows = span
    if period + block_width > width:
        return False
    return all(data[y * width * 4:(y * width + block_width) * 4]
               == data[(y * width + period) * 4:(y * width + period + block_width) * 4]
               for y in range(rows))


# A returning user's main comes back at the size and state it was left in:
# its picture must be taken at that size, not the default one; maximised, it
# grows past its picture at the map.
SAVED_MAIN = {"first start": None,
              "saved size": {"width": 1100, "height": 700, "x": 200, "y": 150, "maximized": False},
              "saved maximised": {"width": 1100, "height": 700, "x": 200, "y": 150, "maximized": True}}


@pytest.mark.parametrize("saved", SAVED_MAIN.values(), ids=SAVED_MAIN.keys())
def test_main_appears_with_the_site_painted(launch, site, shell_env, saved):
    if saved:
        state = Path(shell_env["XDG_CONFIG_HOME"]) / "ru.nelvmusic.desktop" / ".window-state.json"
        state.parent.mkdir(parents=True)
        state.write_text(json.dumps({"main": dict(saved, prev_x=saved["x"], prev_y=saved["y"], visible=True,
                                                  decorated=True, fullscreen=False)}))
    shell = launch()
    main = waiting.wait_until(lambda: shell.window("main"), waiting.LOAD, "the main window to exist",
                              interval=0.002)
    waiting.wait_until(main.viewable, waiting.LOAD, "main to be mapped", interval=0.001)
    for index in range(MAIN_FRAMES):
        width, height = main.size()
        image = main._w.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        assert painted(image.data, width, height), f"frame {index} after main's map shows no painted site"
        if saved:
            assert not repeats_across(image.data, width, saved["width"]), \
                f"frame {index} after main's map shows the site's picture tiled"
