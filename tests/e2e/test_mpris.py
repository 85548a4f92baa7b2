"""The shell's media player as the desktop sees it: Debian's playerctl and plain
D-Bus calls on the test session bus against the real shell on the stand-in
site, whose page declares its tracks through navigator.mediaSession."""

import json
import subprocess

import pytest
from Xlib import X, display

from conftest import BINARY, REPO
from harness import waiting
from mpris_helpers import (PLAYER_INTERFACE, ROOT, Signals, bridge_calls, ready, wait_status, wait_track)
from mpris_helpers import bus_names, player, playerctl  # noqa: F401 (fixtures)

# The stand-in site's first two tracks.
FIRST = ("Утренний свет", "Квартет Осциллятор", "Синусоиды")
SECOND = ("Пилообразный вальс", "Пётр Фильтров", "Три четверти")
XF86_AUDIO_PLAY, XF86_AUDIO_NEXT, XF86_AUDIO_PREV = 0x1008FF14, 0x1008FF17, 0x1008FF16
# The bounds the page's script and the shell's parser share.
LIMITS = json.loads((REPO / "src/integration/page_scripts/media_session_limits.json").read_text())


def test_one_player_that_follows_the_page_and_drives_it(shell, site, bus_names, playerctl, player):
    ready(shell, site)
    waiting.wait_until(lambda: playerctl("-l") == "nelvmusic", waiting.CHANGE, "playerctl to list nelvmusic")
    assert player.get(ROOT, "Identity") == "NelvMusic"
    assert player.get(ROOT, "DesktopEntry") == "nelvmusic"
    assert (player.get(ROOT, "CanRaise"), player.get(ROOT, "CanQuit"), player.get(ROOT, "HasTrackList")) == \
        (True, True, False)
    metadata = wait_track(player, FIRST)
    assert metadata["mpris:trackid"].startswith("/org/nelvmusic/track/")
    # The site's cover reaches the desktop as a file of the shell's own (test_covers.py), never as its address.
    assert not metadata.get("mpris:artUrl", "file://").startswith("http")
    assert metadata["mpris:length"] > 0
    wait_status(playerctl, "Paused")
    assert all(player.get(PLAYER_INTERFACE, name) for name in ("CanGoNext", "CanGoPrevious", "CanPlay", "CanPause",
                                                                "CanControl"))

    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    first = int(player.get(PLAYER_INTERFACE, "Position"))
    waiting.wait_until(lambda: int(player.get(PLAYER_INTERFACE, "Position")) > first + 200_000, waiting.CHANGE,
                       "the position to advance while playing")

    playerctl("next")
    wait_track(player, SECOND)
    playerctl("previous")
    wait_track(player, FIRST)
    # Play while playing does nothing; pause then pauses once.
    playerctl("play")
    playerctl("pause")
    wait_status(playerctl, "Paused")
    site.wait_events("bridge", "/", count=4, timeout=waiting.CHANGE)
    paused_at = int(player.get(PLAYER_INTERFACE, "Position"))
    assert bridge_calls(site) == ["togglePlay", "next", "prev", "togglePlay"]
    assert int(player.get(PLAYER_INTERFACE, "Position")) == paused_at
    assert playerctl("-l") == "nelvmusic"


def test_a_jump_in_the_position_is_announced_as_seeked_and_a_new_track_is_not(shell, site, session_bus,
                                                                               playerctl, player):
    ready(shell, site)
    wait_track(player, FIRST)
    playerctl("play-pause")
    wait_status(playerctl, "Playing")
    with Signals(session_bus.address, PLAYER_INTERFACE, "Seeked") as seeked:
        site.command("seek", position=10)
        site.wait_events("seek", "/", timeout=waiting.CHANGE)
        [(position,)] = waiting.wait_until(seeked.seen, waiting.CHANGE, "the Seeked signal")
        assert 10_000_000 <= position < 11_000_000
        assert int(player.get(PLAYER_INTERFACE, "Position")) >= 10_000_000
        playerctl("next")
        wait_track(player, SECOND)
        playerctl("play-pause")
        wait_status(playerctl, "Paused")
        assert int(player.get(PLAYER_INTERFACE, "Position")) < 5_000_000
        assert len(seeked.seen()) == 1, "a new track or a pause is no seek"


def test_commands_follow_the_page_while_control_stays_and_the_rate_is_the_pages(launch, site, session_bus, player):
    with Signals(session_bus.address, "org.freedesktop.DBus.Properties", "PropertiesChanged") as changes:
        shell = launch()
        ready(shell, site)
        wait_track(player, FIRST)
        assert player.get(PLAYER_INTERFACE, "CanControl") is True
        site.command("rate", rate=2)
        waiting.wait_until(lambda: player.get(PLAYER_INTERFACE, "Rate") == 2.0, waiting.CHANGE,
                           "the rate to follow the page's playback rate")
        assert player.get(PLAYER_INTERFACE, "MinimumRate") <= 1 < 2 <= player.get(PLAYER_INTERFACE, "MaximumRate")
        seen = [properties for interface, properties, _ in changes.seen() if interface == PLAYER_INTERFACE]
    commands = [(properties["CanPlay"], properties["CanPause"]) for properties in seen if "CanPlay" in properties]
    assert commands[:1] == [(True, True)], "play and pause are offered once the page declares, not before"
    assert not [properties for properties in seen if "CanControl" in properties]
    assert [properties["Rate"] for properties in seen if "Rate" in properties] == [2.0]


def test_a_page_that_declares_in_a_loop_reaches_the_player_in_few_messages_ending_with_its_last(
        shell, site, session_bus, player):
    ready(shell, site)
    wait_track(player, FIRST)
    with Signals(session_bus.address, "org.freedesktop.DBus.Properties", "PropertiesChanged") as changes:
        site.command("declaration_flood", title="Поток", count=2000)
        site.wait_events("declaration_flood", "/", timeout=waiting.CHANGE)
        wait_track(player, ("Поток 1999", None, None))

        def titles():
            return [properties["Metadata"].get("xesam:title") for _, properties, _ in changes.seen()
                    if "Metadata" in properties]

        # The signal may reach this side after the property already reads the last title.
        waiting.wait_until(lambda: titles()[-1:] == ["Поток 1999"], waiting.CHANGE,
                           "the last declaration's PropertiesChanged")
    assert len(titles()) <= 3, f"the page's loop reached the player as {len(titles())} declarations"
    assert shell.running()


def test_raise_shows_a_hidden_main_and_quit_exits_0(shell, site, bus_names, player):
    main = ready(shell, site)
    main.close()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    player.call(ROOT, "Raise")
    waiting.wait_until(lambda: main.viewable() and shell.focused("main"), waiting.CHANGE, "main to be raised")
    player.call(ROOT, "Quit")
    assert shell.wait_exit() == 0


def test_malformed_declarations_leave_clean_values(shell, site, bus_names, player):
    ready(shell, site)
    wait_track(player, FIRST)
    site.command("bad_metadata")
    [report] = site.wait_events("bad_metadata", "/", timeout=waiting.CHANGE)
    assert report["channelReachable"] is False, "the page reached the shell's data channel"

    def cleaned():
        metadata = player.metadata()
        return metadata if metadata.get("xesam:artist") == ["Объект"] else None

    metadata = waiting.wait_until(cleaned, waiting.CHANGE, "the page's last well-formed declaration")
    assert metadata["xesam:title"] == "Ж" * LIMITS["maxTextUnits"]
    assert metadata["xesam:album"] == "Альбом"
    assert "mpris:artUrl" not in metadata
    assert player.get(PLAYER_INTERFACE, "PlaybackStatus") == "Paused"
    assert shell.running()


def test_declarations_at_the_bounds_reach_the_player(shell, site, bus_names, player):
    """The longest cover the shell takes, beside texts cut at their bound, where a character of two
    UTF-16 units would straddle it."""
    ready(shell, site)
    wait_track(player, FIRST)
    prefix = "data:image/svg+xml,"
    cover = prefix + "%" * (LIMITS["maxArtDataUrlLength"] - len(prefix))
    kept = "a" * (LIMITS["maxTextUnits"] - 1)
    site.command("metadata", title=kept + "😀", artist="б" * LIMITS["maxTextUnits"] + "😀",
                 album="Граница", artwork=[{"src": "blob:x"}, {"src": cover + "a"}, {"src": cover}])
    metadata = waiting.wait_until(lambda: (m := player.metadata()).get("xesam:album") == "Граница" and m,
                                  waiting.CHANGE, "the declaration at the bounds")
    assert metadata["xesam:title"] == kept
    assert metadata["xesam:artist"] == ["б" * LIMITS["maxTextUnits"]]
    # Taken, but an SVG is no cover the desktop is shown.
    assert "mpris:artUrl" not in metadata


@pytest.mark.parametrize("action, method", [("--play-pause", "togglePlay"), ("--next", "next"),
                                            ("--previous", "prev")])
def test_command_line_actions_reach_the_page_once(shell, site, shell_env, action, method):
    ready(shell, site)
    later = subprocess.run([str(BINARY), action], env=shell_env, capture_output=True,
                           timeout=waiting.START * waiting.SCALE)
    assert later.returncode == 0
    site.wait_events("bridge", "/", timeout=waiting.CHANGE)
    assert bridge_calls(site) == [method]


def test_command_line_window_actions(shell, site, shell_env):
    main = ready(shell, site)

    def later(action):
        result = subprocess.run([str(BINARY), action], env=shell_env, capture_output=True,
                                timeout=waiting.START * waiting.SCALE)
        assert result.returncode == 0

    later("--toggle-window")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    later("--toggle-window")
    waiting.wait_until(lambda: main.viewable(), waiting.CHANGE, "main to show again")
    later("--show-mini-player")
    shell.wait_visible("mini-player", timeout=waiting.CHANGE)
    assert main.viewable()
    assert site.events("bridge") == []


def test_help_lists_the_actions(shell_env, tmp_path):
    result = subprocess.run([str(BINARY), "--help"], env=shell_env, capture_output=True, text=True, cwd=tmp_path,
                            timeout=waiting.START * waiting.SCALE)
    assert result.returncode == 0
    for flag in ("--play-pause", "--next", "--previous", "--toggle-window", "--show-mini-player"):
        assert flag in result.stdout


def test_media_keys_the_desktop_holds_reach_the_page_through_the_player(launch, site, x_session, player):
    """A desktop that keeps the media keys for itself (another client holds the grabs, so the shell's
    own grabs fail) and sends them to the player over the bus, as GNOME and KDE do."""
    holder = display.Display(x_session.display_name)
    try:
        root = holder.screen().root
        keycodes = [holder.keysym_to_keycode(keysym) for keysym in (XF86_AUDIO_PLAY, XF86_AUDIO_NEXT, XF86_AUDIO_PREV)]
        for keycode in keycodes:
            root.grab_key(keycode, X.AnyModifier, False, X.GrabModeAsync, X.GrabModeAsync)
        holder.sync()

        shell = launch()
        ready(shell, site)
        x_session.press("XF86AudioNext")

        def holder_got_it():
            while holder.pending_events():
                event = holder.next_event()
                if event.type == X.KeyPress and event.detail == keycodes[1]:
                    return True
            return False

        waiting.wait_until(holder_got_it, waiting.CHANGE, "the desktop to get the next-track key")
        for method in ("PlayPause", "Next", "Previous"):
            player.call(PLAYER_INTERFACE, method)
        site.wait_events("bridge", "/", count=3, timeout=waiting.CHANGE)
        assert bridge_calls(site) == ["togglePlay", "next", "prev"]
        assert shell.running()
    finally:
        holder.close()
