"""The desktop's media controls on a page that listens through the standard media session: playerctl,
the player's D-Bus methods, the tray icon, the command line and a later start reach the page's own action
handlers where its bridge lacks a method; seeking and the volume reach it too, and what the page does
itself shows on the desktop. Against two pages of the stand-in site: the player with its bridge, and
/session, a plain page with only the media session, whose audio element is in the document and whose
second one was made with new Audio() and never joins it."""

import math
import subprocess
import time

import pytest
from gi.repository import GLib

from conftest import BINARY
from harness import waiting
from mpris_helpers import PLAYER_INTERFACE, Signals, bridge_calls, ready, wait_status, wait_track
from mpris_helpers import player, playerctl  # noqa: F401 (fixtures)

SESSION = "/session"
SESSION_TRACKS = [("Ветер в проводах", "Полевые записи", "Электричество"),
                  ("Гул подстанции", "Полевые записи", "Электричество"),
                  ("Тишина после", "Полевые записи", "Электричество")]
SITE_FIRST = ("Утренний свет", "Квартет Осциллятор", "Синусоиды")
SITE_SECOND = ("Пилообразный вальс", "Пётр Фильтров", "Три четверти")
SECOND = 1_000_000
# How far the player's Position may be from where the page is.
POSITION_TOLERANCE = 0.5


def open_session_page(shell, site, player):
    """Lets the shell's main window go from the site's player to the plain page, as a link would."""
    ready(shell, site)
    site.command("navigate", url=SESSION)
    site.wait_events("load", SESSION)
    wait_track(player, SESSION_TRACKS[0])


def handlers(site):
    return [event["action"] for event in site.events("handler", SESSION)]


def wait_handlers(site, expected):
    return waiting.wait_until(lambda: handlers(site) == expected, waiting.CHANGE,
                              f"the page's handlers to be called as {expected}")


def later_start(shell_env, *args):
    result = subprocess.run([str(BINARY), *args], env=shell_env, capture_output=True,
                            timeout=waiting.START * waiting.SCALE)
    assert result.returncode == 0, result.stderr


def assert_position_true_to_the_page(site, player):
    """The player's Position against where the page says it is at the same moment, by its own clock."""
    before = time.time()
    shown = player.get(PLAYER_INTERFACE, "Position") / SECOND
    asked = (before + time.time()) / 2
    count = len(site.events("where", SESSION))
    site.command("where", path=SESSION)
    where = site.wait_events("where", SESSION, count=count + 1, timeout=waiting.CHANGE)[-1]
    page = where["position"] - ((where["at"] - asked) if where["playing"] else 0)
    assert abs(shown - page) < POSITION_TOLERANCE, f"the player shows {shown:.3f} s, the page is at {page:.3f} s"


def element_volumes(site):
    """Each element's last volume and muted state, as the page saw them change."""
    last = {}
    for event in site.events("volume", SESSION):
        last[event["element"]] = (round(event["volume"], 6), event["muted"])
    return last


def wait_elements(site, volume, muted):
    expected = {"document": (volume, muted), "detached": (volume, muted)}
    waiting.wait_until(lambda: element_volumes(site) == expected, waiting.CHANGE,
                       f"both of the page's elements at volume {volume}, muted {muted}")


def wait_volume(player, volume):
    waiting.wait_until(lambda: math.isclose(player.get(PLAYER_INTERFACE, "Volume"), volume, abs_tol=1e-6),
                       waiting.CHANGE, f"the player's Volume to be {volume}")


def test_every_way_of_asking_reaches_the_handlers_of_a_page_without_a_bridge(shell, site, shell_env, tray_of,
                                                                              playerctl, player):
    open_session_page(shell, site, player)
    tray = tray_of(shell)
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    playerctl("next")
    wait_track(player, SESSION_TRACKS[1])
    later_start(shell_env, "--next")
    wait_track(player, SESSION_TRACKS[2])
    tray.click("Предыдущий трек")
    wait_track(player, SESSION_TRACKS[1])
    player.call(PLAYER_INTERFACE, "Previous")
    wait_track(player, SESSION_TRACKS[0])
    # By the declared state: play while playing asks nothing, pause pauses.
    playerctl("play")
    playerctl("pause")
    wait_status(playerctl, "Paused")
    later_start(shell_env, "--play-pause")
    wait_status(playerctl, "Playing")
    playerctl("stop")
    wait_handlers(site, ["play", "nexttrack", "nexttrack", "previoustrack", "previoustrack", "pause", "play",
                         "stop"])
    wait_status(playerctl, "Paused")
    assert player.get(PLAYER_INTERFACE, "Position") == 0
    assert site.events("bridge") == []


def test_seeks_reach_the_page_and_every_jump_is_announced(shell, site, session_bus, playerctl, player):
    open_session_page(shell, site, player)
    waiting.wait_until(lambda: player.get(PLAYER_INTERFACE, "CanSeek"), waiting.CHANGE, "CanSeek")
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    first_track = player.metadata()["mpris:trackid"]
    with Signals(session_bus.address, PLAYER_INTERFACE, "Seeked") as seeked:
        def wait_seeked(count):
            return waiting.wait_until(lambda: len(seeked.seen()) >= count and seeked.seen(), waiting.CHANGE,
                                      f"{count} Seeked signal(s)")[count - 1][0] / SECOND

        playerctl("position", "30")
        wait_handlers(site, ["play", "seekto"])
        assert site.events("handler", SESSION)[-1]["details"] == {"action": "seekto", "seekTime": 30,
                                                                  "fastSeek": False}
        assert 30 <= wait_seeked(1) < 30 + POSITION_TOLERANCE
        assert_position_true_to_the_page(site, player)

        playerctl("position", "10+")
        wait_handlers(site, ["play", "seekto", "seekto"])
        target = site.events("handler", SESSION)[-1]["details"]["seekTime"]
        assert 40 <= target < 42
        assert abs(wait_seeked(2) - target) < POSITION_TOLERANCE
        playerctl("position", "50-")
        wait_handlers(site, ["play", "seekto", "seekto", "seekto"])
        assert site.events("handler", SESSION)[-1]["details"]["seekTime"] == 0
        assert wait_seeked(3) < POSITION_TOLERANCE

        # Ignored, as the media interface says: another track's id, a position past the end.
        player.call(PLAYER_INTERFACE, "SetPosition", GLib.Variant("(ox)", ("/org/nelvmusic/track/0", 5 * SECOND)))
        player.call(PLAYER_INTERFACE, "SetPosition", GLib.Variant("(ox)", (first_track, 91 * SECOND)))
        player.call(PLAYER_INTERFACE, "SetPosition", GLib.Variant("(ox)", (first_track, -SECOND)))
        # Past the end of the track is the next one, and no seek.
        player.call(PLAYER_INTERFACE, "Seek", GLib.Variant("(x)", (120 * SECOND,)))
        wait_track(player, SESSION_TRACKS[1])
        wait_handlers(site, ["play", "seekto", "seekto", "seekto", "nexttrack"])

        # The page's own jump, within the new track.
        site.command("jump", path=SESSION, position=60)
        site.wait_events("jump", SESSION, timeout=waiting.CHANGE)
        assert 60 <= wait_seeked(4) < 60 + POSITION_TOLERANCE
        assert_position_true_to_the_page(site, player)
        assert len(seeked.seen()) == 4
    playerctl("pause")
    wait_status(playerctl, "Paused")
    assert_position_true_to_the_page(site, player)


def test_a_statement_of_the_old_position_on_its_way_when_the_shell_seeks_is_no_jump(shell, site, session_bus,
                                                                                 playerctl, player):
    """Only the page's answer to a seek the shell asked for is announced, however near it is: a restatement
    of where the page was, which left before the seek reached it, is none."""
    open_session_page(shell, site, player)
    waiting.wait_until(lambda: player.get(PLAYER_INTERFACE, "CanSeek"), waiting.CHANGE, "CanSeek")
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    site.command("late_seeks", path=SESSION)
    site.wait_events("late_seeks", SESSION, timeout=waiting.CHANGE)
    with Signals(session_bus.address, PLAYER_INTERFACE, "Seeked") as seeked:
        playerctl("position", "30")
        site.wait_events("late_seek", SESSION, timeout=waiting.CHANGE)
        [(position,)] = waiting.wait_until(seeked.seen, waiting.CHANGE, "the Seeked signal")[:1]
        assert 30 * SECOND <= position < 30 * SECOND + POSITION_TOLERANCE * SECOND, position
        waiting.holds_for(lambda: len(seeked.seen()) == 1, 1.0, "one Seeked signal")
    assert_position_true_to_the_page(site, player)


def test_the_volume_reaches_every_element_and_the_pages_own_shows(shell, site, session_bus, playerctl, player):
    open_session_page(shell, site, player)
    # Both elements play, so the one made with new Audio() is known to the shell's script.
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    with Signals(session_bus.address, "org.freedesktop.DBus.Properties", "PropertiesChanged") as changes:
        playerctl("volume", "0.4")
        wait_elements(site, 0.4, False)
        wait_volume(player, 0.4)
        playerctl("volume", "0")
        wait_elements(site, 0.4, True)  # a mute that keeps the page's level for its own unmute
        wait_volume(player, 0)

        site.command("page_volume", path=SESSION, volume=0.7, muted=False)
        wait_elements(site, 0.7, False)
        wait_volume(player, 0.7)
        site.command("page_volume", path=SESSION, volume=0.7, muted=True)
        wait_volume(player, 0)  # silent by the page's own mute
        # The page's mute is the page's: the desktop's volume leaves it until the page unmutes. The
        # pause that follows reaches the page after the volume, and shows it was taken.
        player.set(PLAYER_INTERFACE, "Volume", GLib.Variant("d", 0.9))
        playerctl("pause")
        wait_handlers(site, ["play", "pause"])
        site.command("elements", path=SESSION)
        [elements] = site.wait_events("elements", SESSION, timeout=waiting.CHANGE)
        assert [(round(elements[name]["volume"], 6), elements[name]["muted"]) for name in ("document", "detached")] \
            == [(0.7, True)] * 2
        assert player.get(PLAYER_INTERFACE, "Volume") == 0
        site.command("page_volume", path=SESSION, volume=0.6, muted=False)
        wait_elements(site, 0.6, False)
        wait_volume(player, 0.6)

        # Outside 0 to 1 is held at the bounds; what is no number is refused and changes nothing.
        with pytest.raises(GLib.Error, match="InvalidArgs"):
            player.set(PLAYER_INTERFACE, "Volume", GLib.Variant("d", math.nan))
        player.set(PLAYER_INTERFACE, "Volume", GLib.Variant("d", 1.7))
        wait_elements(site, 1.0, False)
        wait_volume(player, 1.0)
        player.set(PLAYER_INTERFACE, "Volume", GLib.Variant("d", -0.3))
        wait_elements(site, 1.0, True)
        wait_volume(player, 0)

        def announced():
            volumes = [properties["Volume"] for interface, properties, _ in changes.seen()
                       if interface == PLAYER_INTERFACE and "Volume" in properties]
            return [round(volume, 6) for index, volume in enumerate(volumes) if index == 0 or volumes[index - 1] != volume]

        waiting.wait_until(lambda: announced() == [0.4, 0.0, 0.7, 0.0, 0.6, 1.0, 0.0], waiting.CHANGE,
                           "PropertiesChanged for every volume the player showed")
    site.command("elements", path=SESSION)
    elements = site.wait_events("elements", SESSION, count=2, timeout=waiting.CHANGE)[-1]
    assert (elements["document"]["inDocument"], elements["detached"]["inDocument"]) == (True, False)


def test_the_tray_icons_wheel_turns_the_volume_and_a_middle_click_plays_and_pauses(shell, site, tray_of,
                                                                                   playerctl, player):
    open_session_page(shell, site, player)
    tray = tray_of(shell)
    tray.middle_click()
    wait_status(playerctl, "Playing")
    playerctl("volume", "0.5")
    wait_elements(site, 0.5, False)
    # Upwards is negative; GNOME's extension counts notches, KDE wheel angles.
    tray.scroll(-1)
    tray.scroll(-1)
    wait_elements(site, 0.6, False)
    tray.scroll(120)
    wait_elements(site, 0.55, False)
    tray.scroll(-1, "horizontal")
    tray.scroll(-240)
    wait_elements(site, 0.65, False)
    wait_volume(player, 0.65)
    tray.middle_click()
    wait_status(playerctl, "Paused")
    wait_handlers(site, ["play", "pause"])


def test_the_desktops_volume_leaves_a_cover_the_page_muted_and_follows_what_plays(shell, site, tray_of, playerctl,
                                                                                  player):
    open_session_page(shell, site, player)
    tray = tray_of(shell)
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    playerctl("volume", "0.5")
    wait_elements(site, 0.5, False)
    site.command("cover_video", path=SESSION)
    site.wait_events("cover_playing", SESSION, timeout=waiting.CHANGE)
    # The muted cover's own volume says nothing of the music's: a notch up goes on from 0.5.
    site.command("cover_level", path=SESSION, volume=0.2)
    site.wait_events("cover_volume", SESSION, timeout=waiting.CHANGE)
    # A jump of the page's own declares after the cover's change: the player has seen it when it shows the jump.
    site.command("jump", path=SESSION, position=30)
    waiting.wait_until(lambda: player.get(PLAYER_INTERFACE, "Position") >= 30 * SECOND, waiting.CHANGE,
                       "the page's jump to reach the player")
    assert player.get(PLAYER_INTERFACE, "Volume") == 0.5
    tray.scroll(-1)
    wait_elements(site, 0.55, False)
    wait_volume(player, 0.55)
    # The shell's own mute is undone by its next volume; the cover stays the page's.
    playerctl("volume", "0")
    wait_elements(site, 0.55, True)
    wait_volume(player, 0)
    tray.scroll(-1)
    wait_elements(site, 0.05, False)
    wait_volume(player, 0.05)
    count = len(site.events("cover_state", SESSION))
    site.command("cover_state", path=SESSION)
    state = site.wait_events("cover_state", SESSION, count=count + 1, timeout=waiting.CHANGE)[-1]
    assert (state["muted"], round(state["volume"], 6), state["paused"]) == (True, 0.2, False)


def test_the_tray_wheel_and_a_later_start_ask_nothing_of_a_page_that_is_not_the_sites(shell, site, shell_env, tray_of,
                                                                                      player):
    """The stand-in site's own pages, served under another origin: the same bridge and media elements, but
    not the site's."""
    ready(shell, site)
    tray = tray_of(shell)
    elsewhere = site.origin.replace("127.0.0.1", "localhost")

    def fenced(path):
        """A reload of the page, asked after what went before: a request that was going to reach the page
        has reached it by the time the page loads again."""
        count = len(site.events("load", path))
        site.command("reload", path=path)
        site.wait_events("load", path, count=count + 1)

    site.command("navigate", url=f"{elsewhere}/session")
    site.wait_events("load", SESSION)
    waiting.wait_until(lambda: player.get(PLAYER_INTERFACE, "CanControl") is False or
                       player.get(PLAYER_INTERFACE, "CanPlay") is False, waiting.CHANGE,
                       "the player to offer no commands for a page that is not the site's")
    tray.scroll(1)  # down: the elements' full volume would change
    later_start(shell_env, "--play-pause")
    fenced(SESSION)
    assert site.events("volume", SESSION) == [] and site.events("handler", SESSION) == []

    site.command("navigate", path=SESSION, url=f"{elsewhere}/")
    site.wait_events("load", "/", count=2)
    later_start(shell_env, "--next")
    tray.scroll(-1)
    fenced("/")
    assert site.events("bridge") == []


def test_a_careless_page_is_refused_and_keeps_its_last_good_state(shell, site, playerctl, player):
    open_session_page(shell, site, player)
    site.command("bad_session", path=SESSION)
    [report] = site.wait_events("bad_session", SESSION, timeout=waiting.CHANGE)
    assert report["refused"] == [
        "past the end:TypeError", "not a number:TypeError", "negative:TypeError", "no duration:TypeError",
        "rate zero:TypeError", "unknown action:TypeError", "not a handler:TypeError",
        "volume above 1:IndexSizeError", "volume below 0:IndexSizeError"]
    assert site.events("odd_answer", SESSION) == []
    metadata = wait_track(player, SESSION_TRACKS[0])
    assert 0 <= player.get(PLAYER_INTERFACE, "Position") <= metadata["mpris:length"]
    assert player.get(PLAYER_INTERFACE, "Volume") == 1.0

    # The page's handlers for the next track and seeking now throw: the page sees its error, as in a
    # browser, and the shell and the page's other handlers carry on.
    playerctl("next")
    playerctl("position", "30")
    waiting.wait_until(lambda: len(site.events("page_error", SESSION)) >= 2, waiting.CHANGE,
                       "the page to see its handlers' errors")
    messages = [event["message"] for event in site.events("page_error", SESSION)]
    assert any("nexttrack broke" in message for message in messages), messages
    assert any("seekto broke" in message for message in messages), messages
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    wait_handlers(site, ["nexttrack", "seekto", "play"])
    assert wait_track(player, SESSION_TRACKS[0])
    assert player.get(PLAYER_INTERFACE, "Position") < 5 * SECOND
    assert shell.running()


def test_the_bridge_stays_first_and_the_site_seeks_through_its_handlers(shell, site, session_bus, tray_of,
                                                                        playerctl, player):
    """The stand-in site's bridge here has only togglePlay: the next track goes to its media session handler,
    and seeking, which no bridge method offers, to its seek handlers."""
    site.configure("/", bridge_methods=["togglePlay"])
    ready(shell, site)
    wait_track(player, SITE_FIRST)
    tray = tray_of(shell)
    waiting.wait_until(lambda: player.get(PLAYER_INTERFACE, "CanSeek"), waiting.CHANGE, "CanSeek")
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    playerctl("next")
    wait_track(player, SITE_SECOND)
    with Signals(session_bus.address, PLAYER_INTERFACE, "Seeked") as seeked:
        playerctl("position", "5")
        waiting.wait_until(lambda: [event["action"] for event in site.events("control", "/")] == ["next", "seekto"],
                           waiting.CHANGE, "the site's seekto handler")
        assert site.events("control", "/")[-1]["position"] == 5
        [(position,)] = waiting.wait_until(seeked.seen, waiting.CHANGE, "the Seeked signal")
        assert 5 * SECOND <= position < 5.5 * SECOND
    tray.middle_click()
    wait_status(playerctl, "Paused")
    site.wait_events("bridge", "/", count=2, timeout=waiting.CHANGE)
    assert bridge_calls(site) == ["togglePlay", "togglePlay"]
    assert [event["source"] for event in site.events("control", "/")] == ["media-session", "media-session"]
