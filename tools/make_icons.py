#!/usr/bin/python3
"""Draws the NelvMusic emblem and writes every image the shell and its packages carry.

The emblem is a near-black rounded tile with a single brush-stroke "N" on it. Each size is
drawn from the same vector description on a large canvas and filtered down, so the small icons
stay crisp instead of being blurred copies of the big one. The outputs are committed because the build embeds
them as they are; rerun this script after changing the artwork:

    /usr/bin/python3 tools/make_icons.py
"""

import base64
import io
import math
import pathlib
import re

from PIL import Image, ImageDraw

ROOT = pathlib.Path(__file__).resolve().parent.parent
ICONS = ROOT / "icons"
SPLASH = ROOT / "frontend-stub" / "splash.html"

TILE = (17, 17, 16)
INK = (245, 242, 235)
WINDOW_ICON_INK = (255, 255, 255)
SUPERSAMPLE_SIDE = 4096  # drawing canvas side; at least 4x oversampling for every size
CORNER_RADIUS = 0.225  # share of the tile's side

# Centre line of the stroke in tile units: up the left stem, down the diagonal, up the right
# stem, with each turn rounded the way a brush turns rather than folding to a point.
STEM_LEFT, STEM_RIGHT, TOP, BOTTOM = 0.30, 0.69, 0.27, 0.73
CORNERS = [(STEM_LEFT, BOTTOM), (STEM_LEFT, TOP), (STEM_RIGHT, BOTTOM), (STEM_RIGHT, 0.33),
           (0.735, 0.235)]
TURN = 0.085  # how far before and after a corner the turn begins
NIB_ANGLE = math.radians(-40)  # a broad brush held at an angle: thin upstrokes, heavy diagonal
NIB_ROUNDNESS = 0.45


def lerp(a, b, t):
    return a + (b - a) * t


def point_along(a, b, distance):
    length = math.dist(a, b)
    t = distance / length
    return (lerp(a[0], b[0], t), lerp(a[1], b[1], t))


def centre_line(steps_per_unit):
    """Points of the stroke's centre line, evenly enough spaced to stamp a brush along."""
    pieces = []  # each piece: function t -> point, and its rough length
    start = CORNERS[0]
    for i in range(1, len(CORNERS) - 1):
        corner, after = CORNERS[i], CORNERS[i + 1]
        enter = point_along(corner, CORNERS[i - 1], TURN)
        leave = point_along(corner, after, TURN)
        pieces.append(_segment(start, enter))
        pieces.append(_quadratic(enter, corner, leave))
        start = leave
    pieces.append(_segment(start, CORNERS[-1]))

    points = []
    for curve, length in pieces:
        count = max(2, int(length * steps_per_unit))
        points.extend(curve(k / count) for k in range(count))
    points.append(CORNERS[-1])
    return points


def _segment(a, b):
    return (lambda t: (lerp(a[0], b[0], t), lerp(a[1], b[1], t))), math.dist(a, b)


def _quadratic(a, c, b):
    def at(t):
        u = 1 - t
        return (u * u * a[0] + 2 * u * t * c[0] + t * t * b[0],
                u * u * a[1] + 2 * u * t * c[1] + t * t * b[1])
    return at, math.dist(a, c) + math.dist(c, b)


def half_width(s):
    """Brush pressure along the stroke (s from 0 at the start to 1 at the tail), in tile units."""
    if s < 0.04:  # the brush lands
        return lerp(0.040, 0.056, math.sin(s / 0.04 * math.pi / 2))
    if s < 0.30:  # left stem, lifting slightly towards the top
        return lerp(0.056, 0.049, (s - 0.04) / 0.26)
    if s < 0.62:  # the diagonal carries the weight
        return lerp(0.049, 0.062, math.sin((s - 0.30) / 0.32 * math.pi / 2))
    if s < 0.78:
        return lerp(0.062, 0.053, (s - 0.62) / 0.16)
    return lerp(0.053, 0.010, ((s - 0.78) / 0.22) ** 1.4)  # dry tail flicking away


def tile_mask(side):
    mask = Image.new("L", (side, side), 0)
    radius = CORNER_RADIUS * side
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, side - 1, side - 1), radius=radius, fill=255)
    return mask


def nib(cx, cy, half_length, half_width, angle):
    """Outline of a flat brush tip: an ellipse turned to the angle the brush is held at."""
    cos_a, sin_a = math.cos(angle), math.sin(angle)
    outline = []
    for k in range(48):
        t = 2 * math.pi * k / 48
        x, y = half_length * math.cos(t), half_width * math.sin(t)
        outline.append((cx + x * cos_a - y * sin_a, cy + x * sin_a + y * cos_a))
    return outline


def mark_mask(side, weight):
    mask = Image.new("L", (side, side), 0)
    draw = ImageDraw.Draw(mask)
    points = centre_line(steps_per_unit=side * 2)
    last = len(points) - 1
    for k, (x, y) in enumerate(points):
        r = half_width(k / last) * weight * side
        draw.polygon(nib(x * side, y * side, r, r * NIB_ROUNDNESS, NIB_ANGLE), fill=255)
    return mask


def emblem(size, ink=INK, weight=1.0):
    """The emblem as an RGBA image of size x size pixels."""
    big = size * max(4, SUPERSAMPLE_SIDE // size)
    tile = tile_mask(big).resize((size, size), Image.LANCZOS)
    mark = mark_mask(big, weight).resize((size, size), Image.LANCZOS)
    colour = Image.composite(Image.new("RGB", (size, size), ink),
                             Image.new("RGB", (size, size), TILE), mark)
    colour.putalpha(tile)
    return colour


def weight_for(size):
    # A stroke that reads well at 128 px turns into a hairline at 32 px.
    return 1.1 if size <= 32 else 1.0


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=True)
    return out.getvalue()


# The splash page is committed as it is and edited there; only its logo, a PNG data URL
# in the one <img>, is this script's to write.
SPLASH_LOGO = re.compile(r'(<img src=")data:image/png;base64,[A-Za-z0-9+/=]*(")')


def with_logo(page, png):
    """The page with its logo replaced by png."""
    data_url = "data:image/png;base64," + base64.b64encode(png).decode("ascii")
    result, count = SPLASH_LOGO.subn(lambda match: match[1] + data_url + match[2], page)
    if count != 1:
        raise SystemExit(f"{SPLASH}: expected one <img> with a PNG data URL, found {count}")
    return result


def main():
    ICONS.mkdir(exist_ok=True)
    images = {size: emblem(size, weight=weight_for(size)) for size in (16, 32, 48, 64, 128, 256, 512, 1024)}

    logo = png_bytes(images[128])
    (ICONS / "logo-128.png").write_bytes(logo)
    (ICONS / "32x32.png").write_bytes(png_bytes(images[32]))
    (ICONS / "128x128.png").write_bytes(png_bytes(images[128]))
    (ICONS / "128x128@2x.png").write_bytes(png_bytes(images[256]))

    icns_sizes = [16, 32, 64, 128, 256, 512, 1024]
    images[1024].save(ICONS / "icon.icns", format="ICNS",
                     append_images=[images[s] for s in icns_sizes[:-1]])
    ico_sizes = [16, 32, 48, 64, 128, 256]
    images[256].save(ICONS / "icon.ico", format="ICO", sizes=[(s, s) for s in ico_sizes],
                     append_images=[images[s] for s in ico_sizes[:-1]])

    window_icon = emblem(32, ink=WINDOW_ICON_INK, weight=weight_for(32)).tobytes()
    assert len(window_icon) == 32 * 32 * 4
    (ICONS / "window-icon.rgba").write_bytes(window_icon)

    SPLASH.write_text(with_logo(SPLASH.read_text(encoding="utf-8"), logo), encoding="utf-8")


if __name__ == "__main__":
    main()
