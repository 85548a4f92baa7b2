"""The track's cover as the desktop is shown it: `mpris:artUrl` is a file of the shell's own under the
user's cache directory, a PNG or JPEG of at most 512 pixels a side, fetched once however often it is
declared; a cover that cannot be had leaves no artUrl at all, never the page's address."""

import base64
import os
import shutil
import subprocess
from pathlib import Path
from urllib.parse import unquote, urlparse

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import waiting  # noqa: E402
from test_mpris import FIRST, ready, wait_track  # noqa: E402
from test_mpris import player, playerctl  # noqa: E402,F401 (fixtures)
from test_track_notifications import listener  # noqa: E402,F401 (fixture)

ORANGE = (0xFF, 0x80, 0x00)


def picture(width, height, rgb, format_name):
    """A plain picture of one colour, encoded as `format_name` ("png" or "jpeg")."""
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
    pixbuf.fill((rgb[0] << 24) | (rgb[1] << 16) | (rgb[2] << 8) | 0xFF)
    ok, data = pixbuf.save_to_bufferv(format_name, [], [])
    assert ok
    return data


def data_url(data, mime_type):
    return f"data:{mime_type};base64,{base64.b64encode(data).decode()}"


def wait_cover(player, title):  # noqa: F811
    """The artUrl shown once the track titled `title` has its cover."""
    def shown():
        metadata = player.metadata()
        return metadata["mpris:artUrl"] if metadata.get("xesam:title") == title and "mpris:artUrl" in metadata \
            else None

    return waiting.wait_until(shown, waiting.CHANGE, f"the cover of {title!r}")


def cover_file(art_url, shell_env):
    """The cover's file, checked to lie in the shell's cover folder."""
    parsed = urlparse(art_url)
    assert parsed.scheme == "file" and not parsed.netloc, art_url
    path = Path(unquote(parsed.path))
    assert path.parent == Path(shell_env["XDG_CACHE_HOME"]) / "ru.nelvmusic.desktop" / "covers"
    return path


def read_picture(path):
    """(format, width, height, pixbuf) as the desktop's loader reads the file."""
    info, width, height = GdkPixbuf.Pixbuf.get_file_info(str(path))
    return info.get_name(), width, height, GdkPixbuf.Pixbuf.new_from_file(str(path))


def centre_colour(pixbuf):
    row = pixbuf.get_rowstride() * (pixbuf.get_height() // 2)
    at = row + pixbuf.get_n_channels() * (pixbuf.get_width() // 2)
    return tuple(pixbuf.get_pixels()[at:at + 3])


def keep_for_viewing(path, name):
    if os.environ.get("NELV_SCREENSHOT_DIR"):
        shutil.copy(path, Path(os.environ["NELV_SCREENSHOT_DIR"]) / name)


def test_the_cover_is_a_small_file_of_the_shells_own_fetched_once(
        shell, site, shell_env, player, playerctl):  # noqa: F811
    ready(shell, site)
    wait_track(player, FIRST)
    # The site's own 512-pixel cover, with its transparency: a PNG.
    art_url = wait_cover(player, FIRST[0])
    assert playerctl("metadata", "mpris:artUrl") == art_url
    site_cover = cover_file(art_url, shell_env)
    assert read_picture(site_cover)[:3] == ("png", 512, 512)
    keep_for_viewing(site_cover, "cover-site.png")

    # A 2048-pixel one, declared for two tracks in turn: one fetch, one file of 512 pixels.
    big = f"{site.origin}/covers/picture.png"
    site.command("metadata", title="Большая", artist="Художник", album="", artwork=[{"src": big}])
    first = wait_cover(player, "Большая")
    site.command("metadata", title="Большая снова", artist="Художник", album="", artwork=[{"src": big}])
    assert wait_cover(player, "Большая снова") == first
    assert read_picture(cover_file(first, shell_env))[:3] == ("jpeg", 512, 512)
    assert len(site.events("request", "/covers/picture.png")) == 1

    # One declared inline is decoded the same way, with no fetch.
    inline = data_url(picture(1024, 600, ORANGE, "jpeg"), "image/jpeg")
    site.command("metadata", title="Встроенная", artist="Художник", album="", artwork=[{"src": inline}])
    inline_cover = cover_file(wait_cover(player, "Встроенная"), shell_env)
    format_name, width, height, pixbuf = read_picture(inline_cover)
    assert (format_name, width, height) == ("jpeg", 512, 300)
    assert all(abs(a - b) <= 8 for a, b in zip(centre_colour(pixbuf), ORANGE))
    keep_for_viewing(inline_cover, "cover-inline.jpg")

    # The same track with a cover that cannot be had keeps the one it shows.
    broken = f"{site.origin}/covers/garbage.png"
    site.command("metadata", title="Встроенная", artist="Художник", album="", artwork=[{"src": broken}])
    waiting.wait_until(lambda: f"the cover {broken} is not used" in shell.stderr(), waiting.CHANGE,
                       "the shell to say why it does not use the cover")
    assert cover_file(player.metadata()["mpris:artUrl"], shell_env) == inline_cover
    # The big one again, after another: its file is remembered, and still one fetch.
    site.command("metadata", title="Большая опять", artist="Художник", album="", artwork=[{"src": big}])
    assert wait_cover(player, "Большая опять") == first
    assert len(site.events("request", "/covers/picture.png")) == 1
    assert shell.running()


HOSTILE = {
    "loopback https": "https://127.0.0.1:{port}/cover.png",
    "localhost https": "https://localhost:{port}/cover.png",
    "another origin over http": "http://127.0.0.1:{port}/cover.png",
    "over 1 MiB": "{site}/covers/large.png",
    "over 5 s": "{site}/covers/slow.png",
    "no picture": "{site}/covers/garbage.png",
    "a picture too large": "{site}/covers/huge.png",
    "a redirect away from the site": "{site}/covers/away?to=https://127.0.0.1:{port}/cover.png",
    "an inline SVG": "data:image/svg+xml;base64," + base64.b64encode(b"<svg xmlns='http://www.w3.org/2000/svg'/>").decode(),
    "inline, not base64": "data:image/png,%89PNG",
}


@pytest.mark.parametrize("cover", HOSTILE.values(), ids=HOSTILE.keys())
def test_a_cover_that_cannot_be_had_leaves_no_art_url(cover, shell, site, shell_env, player, listener):  # noqa: F811
    port, connected = listener
    ready(shell, site)
    wait_track(player, FIRST)
    wait_cover(player, FIRST[0])
    url = cover.format(port=port, site=site.origin)
    site.command("metadata", title="Чужая обложка", artist="Художник", album="", artwork=[{"src": url}])
    waiting.wait_until(lambda: f"the cover {url} is not used" in shell.stderr(), waiting.CHANGE + 5,
                       "the shell to say why it does not use the cover")
    metadata = player.metadata()
    assert metadata.get("xesam:title") == "Чужая обложка"
    assert "mpris:artUrl" not in metadata, metadata.get("mpris:artUrl")
    assert not connected(), "the shell connected to a local address for a cover"
    covers = Path(shell_env["XDG_CACHE_HOME"]) / "ru.nelvmusic.desktop" / "covers"
    assert [path.suffix for path in covers.iterdir()] == [".png"], "only the site's own cover is kept"
    assert shell.running()


def test_only_the_newest_covers_stay_and_the_rest_go_at_the_next_start(launch, site, shell_env, player):  # noqa: F811
    covers = Path(shell_env["XDG_CACHE_HOME"]) / "ru.nelvmusic.desktop" / "covers"
    covers.mkdir(parents=True)
    for number in range(20):
        path = covers / f"{number:016x}.jpg"
        path.write_bytes(picture(4, 4, ORANGE, "jpeg"))
        os.utime(path, (1_000_000 + number, 1_000_000 + number))
    (covers / "0123456789abcdef.jpg.tmp-x1y2z3").write_bytes(b"half a write")
    shell = launch()
    ready(shell, site)
    wait_cover(player, FIRST[0])
    waiting.wait_until(lambda: len(list(covers.iterdir())) == 12, waiting.CHANGE, "the sweep to keep 12 covers")
    kept = sorted(path.name for path in covers.iterdir())
    # The site's cover, just written, and the eleven newest of those before.
    assert kept[:11] == [f"{number:016x}.jpg" for number in range(9, 20)]
    assert kept[11].endswith(".png")


def test_a_cover_whose_file_went_is_made_again(shell, site, shell_env, player):  # noqa: F811
    """The sweep (this shell's or another's) or the user may remove a cover the shell remembers: a track
    that shows it again gets a file that is there, never the address of one that went."""
    ready(shell, site)
    wait_track(player, FIRST)
    first = cover_file(wait_cover(player, FIRST[0]), shell_env)
    first.unlink()
    inline = data_url(picture(8, 8, ORANGE, "png"), "image/png")
    site.command("metadata", title="Между", artist="Художник", album="", artwork=[{"src": inline}])
    wait_cover(player, "Между")
    cover = f"{site.origin}/static/cover.png"
    site.command("metadata", title="Снова", artist="Художник", album="", artwork=[{"src": cover}])
    again = cover_file(wait_cover(player, "Снова"), shell_env)
    assert again.is_file(), f"the player shows {again}, which is not there"
    assert read_picture(again)[:3] == ("png", 512, 512)
