"""Track changes are announced while main is not in front: one notification
through the desktop's notification server (a recording stand-in on the test
bus) with the title, the artist and album, the cover as its image, each
replacing the one before; none while main is the active window; a cover the
shell may not or cannot fetch leaves the image out and nothing else."""

import base64
import os
import shutil
import socket
import subprocess
import threading
from pathlib import Path
from urllib.parse import unquote, urlparse

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness import bus, environment, processes, waiting  # noqa: E402
from harness.notification_server import NotificationServer, PortalNotifications  # noqa: E402
from test_mpris import FIRST, ROOT, SECOND, wait_track  # noqa: E402
from test_mpris import player, playerctl  # noqa: E402,F401 (fixtures)

THIRD = ("Квадратный блюз", "Меандр", "Восемь бит")


@pytest.fixture
def server(session_bus):
    with NotificationServer(session_bus.address) as started:
        yield started


def main_away(shell, site, player):  # noqa: F811
    """The shell with the site's first track declared and main hidden, as after a close into the tray."""
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    wait_track(player, FIRST)
    main.close()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    return main


def wait_notifications(server, count):
    return waiting.wait_until(lambda: len(server.notifications()) >= count and server.notifications(),
                              waiting.CHANGE, f"{count} notification(s)")


def test_a_track_change_away_from_main_is_one_notification_that_the_next_replaces(
        shell, site, server, playerctl, player):  # noqa: F811
    main_away(shell, site, player)
    playerctl("next")
    wait_track(player, SECOND)
    [first] = wait_notifications(server, 1)
    title, artist, album = SECOND
    assert (first["app_name"], first["replaces_id"], first["summary"], first["body"]) == \
        ("NelvMusic", 0, title, f"{artist}\n{album}")
    # The cover is the media player's file of it, the site's 512-pixel PNG.
    hints = first["hints"]
    cover = hints.pop("image-path")
    assert hints == {"desktop-entry": "nelvmusic", "transient": True, "urgency": 0}
    assert first["image"] is None
    assert cover == player.metadata()["mpris:artUrl"]
    assert GdkPixbuf.Pixbuf.get_file_info(unquote(urlparse(cover).path))[1:] == (512, 512)

    playerctl("next")
    wait_track(player, THIRD)
    [_, second] = wait_notifications(server, 2)
    assert (second["summary"], second["replaces_id"]) == (THIRD[0], first["id"])
    # Play and pause are no track change.
    playerctl("play-pause")
    waiting.holds_for(lambda: len(server.notifications()) == 2, 1.5, "no notification for play or pause")


def test_no_notification_while_main_is_the_active_window(shell, site, server, playerctl, player):  # noqa: F811
    shell.wait_handoff()
    site.wait_events("load", "/")
    wait_track(player, FIRST)
    waiting.wait_until(lambda: shell.focused("main"), waiting.CHANGE, "main to have the focus")
    playerctl("next")
    wait_track(player, SECOND)
    waiting.holds_for(lambda: not server.notifications(), 1.5, "no notification while main is in front")


def test_the_portal_shows_them_where_the_session_has_no_notification_server(
        shell, site, session_bus, playerctl, player):  # noqa: F811
    with PortalNotifications(session_bus.address) as portal:
        main_away(shell, site, player)
        playerctl("next")
        wait_track(player, SECOND)
        playerctl("next")
        wait_track(player, THIRD)
        added = waiting.wait_until(lambda: len(portal.added()) >= 2 and portal.added(), waiting.CHANGE,
                                   "two notifications through the portal")
    title, artist, album = SECOND
    # One id, so the second replaces the first; the portal's body is plain text.
    assert added == [("track", {"title": title, "body": f"{artist}\n{album}", "priority": "low"}),
                     ("track", {"title": THIRD[0], "body": f"{THIRD[1]}\n{THIRD[2]}", "priority": "low"})]


def test_a_server_that_reads_no_markup_gets_the_body_as_it_is(shell, site, session_bus, player):  # noqa: F811
    with NotificationServer(session_bus.address, capabilities=["body"]) as plain:
        main_away(shell, site, player)
        site.command("metadata", title="Песня", artist="Художник & <сын>", album="", artwork=[])
        [notification] = wait_notifications(plain, 1)
    assert notification["body"] == "Художник & <сын>"


def test_main_coming_to_the_front_during_the_cover_fetch_drops_the_notification(
        shell, site, server, player):  # noqa: F811
    main = main_away(shell, site, player)
    site.command("metadata", title="Медленная", artist="Художник", album="",
                 artwork=[{"src": f"{site.origin}/covers/slow.png"}])
    site.wait_events("request", "/covers/slow.png")
    player.call(ROOT, "Raise")
    waiting.wait_until(lambda: main.viewable() and shell.focused("main"), waiting.CHANGE, "main to be raised")
    # Past the fetch's 5 seconds, after which it would have gone out without its cover.
    waiting.holds_for(lambda: not server.notifications(), 6.5, "no notification once main is in front")


def test_a_track_whose_cover_changes_while_another_is_fetched_is_still_announced(
        shell, site, server, player):  # noqa: F811
    """The media player and the notifications share one cover fetch: the player asking for the track's
    newer cover must not cost the notification its answer."""
    main_away(shell, site, player)
    site.command("metadata", title="Медленная", artist="Художник", album="",
                 artwork=[{"src": f"{site.origin}/covers/slow.png"}])
    site.wait_events("request", "/covers/slow.png")
    site.command("metadata", title="Следующая", artist="Художник", album="Альбом",
                 artwork=[{"src": f"{site.origin}/covers/picture.png"}])
    wait_track(player, ("Следующая", "Художник", "Альбом"))
    site.command("metadata", title="Следующая", artist="Художник", album="Альбом",
                 artwork=[{"src": "data:image/png;base64," + base64.b64encode(orange_png(64)).decode()}])
    # Past the slow fetch's 5 seconds: then the track's newest cover is fetched.
    notifications = waiting.wait_until(server.notifications, waiting.CHANGE + 5, "the track's notification")
    assert [notification["summary"] for notification in notifications] == ["Следующая"]
    waiting.wait_until(lambda: "mpris:artUrl" in player.metadata(), waiting.CHANGE, "the track's cover")
    assert notifications[0]["hints"]["image-path"] == player.metadata()["mpris:artUrl"]


@pytest.fixture
def listener():
    """A loopback port, and connected(): whether anything connected to it so far. A connection
    counts from the moment the kernel has taken it, accepted by the thread or still waiting in
    the backlog, so the answer never depends on how far the thread has got."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        sock.listen()
        sock.settimeout(0.2)
        accepted = threading.Event()
        stop = threading.Event()

        def accept():
            while not stop.is_set():
                try:
                    peer = sock.accept()[0]
                except (TimeoutError, OSError):
                    continue
                accepted.set()
                peer.close()

        thread = threading.Thread(target=accept, daemon=True)
        thread.start()

        def connected():
            stop.set()
            thread.join()
            sock.setblocking(False)
            try:
                sock.accept()[0].close()
                return True
            except BlockingIOError:
                return accepted.is_set()

        yield sock.getsockname()[1], connected
        stop.set()
        thread.join()


@pytest.mark.parametrize("cover", [
    "https://127.0.0.1:{port}/cover.png",
    "https://localhost:{port}/cover.png",
    "http://127.0.0.1:{port}/cover.png",
    "file:///usr/share/icons/hicolor/256x256/apps/nelvmusic.png",
    "{site}/covers/large.png",
    "{site}/covers/slow.png",
    "{site}/covers/garbage.png",
    "{site}/covers/huge.png",
    "{site}/covers/away?to=https://127.0.0.1:{port}/cover.png",
], ids=["loopback https", "localhost https", "another origin", "file", "over 1 MiB", "over 5 s", "no picture",
        "a picture too large", "a redirect away from the site"])
def test_a_cover_that_may_not_or_cannot_be_had_leaves_only_the_image_out(
        cover, shell, site, server, listener, player):  # noqa: F811
    port, connected = listener
    main_away(shell, site, player)
    url = cover.format(port=port, site=site.origin)
    site.command("metadata", title="Обложка <b>&</b>", artist="Художник & сын", album="", artwork=[{"src": url}])
    [notification] = waiting.wait_until(server.notifications, waiting.CHANGE + 5, "the notification")
    assert (notification["summary"], notification["body"], notification["image"]) == \
        ("Обложка <b>&</b>", "Художник &amp; сын", None)
    assert "image-path" not in notification["hints"]
    assert not connected(), "the shell connected to a local address for a cover"
    assert shell.running()


DUNSTRC = """
[global]
    font = DejaVu Sans 11
    width = 420
    height = 160
    origin = top-right
    offset = 16x16
    markup = full
    format = "<b>%s</b>\\n%b"
    icon_position = left
    min_icon_size = 64
    max_icon_size = 96
    frame_width = 1
    padding = 12
    horizontal_padding = 12
    mouse_left_click = none
    mouse_middle_click = none
    mouse_right_click = none
[urgency_low]
    background = "#20242c"
    foreground = "#f0f0f0"
    frame_color = "#5a8dee"
    timeout = 0
"""


@pytest.fixture
def dunst(tmp_path, x_session, session_bus):
    """Debian's dunst, a real notification daemon, on the test display and bus."""
    config = tmp_path / "dunstrc"
    config.write_text(DUNSTRC)
    env = environment.base_env() | {"DISPLAY": x_session.display_name,
                                    "DBUS_SESSION_BUS_ADDRESS": session_bus.address, "HOME": str(tmp_path)}
    log = tmp_path / "dunst.log"
    proc = processes.start(["dunst", "-config", str(config)], env, log)
    connection = bus.connect(session_bus.address)
    try:
        bus.wait_name(connection, NotificationServer.bus_name, proc, log)

        def count(kind):
            result = subprocess.run(["dunstctl", "count", kind], env=env, capture_output=True, text=True,
                                    timeout=waiting.CHANGE * waiting.SCALE, check=True)
            return int(result.stdout)

        yield count
    finally:
        connection.close_sync(None)
        processes.stop(proc)


def test_a_real_notification_daemon_shows_one_notification_with_its_cover(
        shell, site, dunst, x_session, playerctl, player, tmp_path):  # noqa: F811
    main_away(shell, site, player)
    playerctl("next")
    wait_track(player, SECOND)
    waiting.wait_until(lambda: dunst("displayed") == 1, waiting.CHANGE, "dunst to show the notification")
    playerctl("next")
    wait_track(player, THIRD)
    # Replaced in place: still one shown, none moved to the history.
    waiting.holds_for(lambda: dunst("displayed") == 1 and dunst("history") == 0, 1.5,
                      "one notification on the screen")
    # An orange cover of the page's own: the daemon shows it beside the text, scaled to its icon size.
    cover = "data:image/png;base64," + base64.b64encode(orange_png(600)).decode()
    site.command("metadata", title="Оранжевая", artist="Художник", album="", artwork=[{"src": cover}])
    screenshot = tmp_path / "notification.png"

    def orange_shown():
        subprocess.run(["import", "-display", x_session.display_name, "-window", "root", str(screenshot)],
                       check=True, timeout=waiting.CHANGE * waiting.SCALE)
        return orange_pixels(GdkPixbuf.Pixbuf.new_from_file(str(screenshot))) >= 64 * 64

    waiting.wait_until(orange_shown, waiting.CHANGE, "dunst to show the orange cover")
    assert dunst("displayed") == 1
    if os.environ.get("NELV_SCREENSHOT_DIR"):
        shutil.copy(screenshot, Path(os.environ["NELV_SCREENSHOT_DIR"]) / "notification.png")


def orange_png(side):
    orange = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, side, side)
    orange.fill(0xFF8000FF)
    return orange.save_to_bufferv("png", [], [])[1]


def orange_pixels(pixbuf):
    """The pixels near orange in the top right corner, where dunst shows its notifications."""
    pixels, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    count = 0
    for y in range(min(pixbuf.get_height(), 240)):
        row = y * stride
        for x in range(max(0, pixbuf.get_width() - 480), pixbuf.get_width()):
            red, green, blue = pixels[row + x * channels:row + x * channels + 3]
            count += red > 0xF0 and 0x70 <= green <= 0x90 and blue < 0x10
    return count


@pytest.mark.parametrize("service", ["server", "portal"])
def test_a_cover_is_fetched_once_whatever_shows_it(service, shell, site, session_bus, player):  # noqa: F811
    """The media player's cover cache serves the notifications too: three tracks with one cover are one
    fetch, with a notification server that shows it or with only the portal, which shows none."""
    kind = NotificationServer if service == "server" else PortalNotifications
    with kind(session_bus.address) as notifications:
        sent = notifications.notifications if service == "server" else notifications.added
        main_away(shell, site, player)
        cover = f"{site.origin}/covers/picture.png"
        for number, title in enumerate(("Раз", "Два", "Три"), start=1):
            site.command("metadata", title=title, artist="Художник", album="", artwork=[{"src": cover}])
            waiting.wait_until(lambda: len(sent()) >= number, waiting.CHANGE, f"notification {number}")
    if service == "server":
        assert len({notification["hints"]["image-path"] for notification in sent()}) == 1
    assert len(site.events("request", "/covers/picture.png")) == 1
