"""The shell survives the death of its web engine's process (a crash, the
kernel's out-of-memory killer, here kill -9): every page it held is loaded
again without the user, quietly, and the desktop's media controls stop
showing a track that no page plays any more. A page that keeps killing its
engine is left alone after three deaths in a minute."""

import os
import signal

import pytest

from harness import processes, waiting
from test_mpris import FIRST, PLAYER_INTERFACE, Signals, wait_status, wait_track
from test_mpris import player, playerctl  # noqa: F401 (fixtures)
from test_tray import MINI_PLAYER
from test_site_reload import shows_player

MINI_PATH = "/desktop/mini-player"


def web_processes(shell):
    def named(pid):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                return comm.read().startswith("WebKitWebProces")
        except OSError:
            return False

    return [pid for pid in processes.descendants(shell.pid) if named(pid)]


def kill_engine(shell):
    """Kills the web processes behind the shell's pages, as the kernel's
    out-of-memory killer would, once they are up. At start the pages share
    one; pages loaded again after a death may each get their own."""
    engines = waiting.wait_until(lambda: web_processes(shell), waiting.LOAD, "the shell's web process")
    for engine in engines:
        os.kill(engine, signal.SIGKILL)
    waiting.wait_until(lambda: not set(engines) & set(web_processes(shell)), waiting.CHANGE,
                       "the web processes to end")


def loads(site, path="/"):
    return len(site.events("load", path))


@pytest.mark.parametrize("state", ["main shown", "main hidden", "mini-player shown"])
def test_pages_come_back_quietly_and_the_player_stops_until_the_page_declares(
        state, shell, site, session_bus, tray_of, playerctl, player):  # noqa: F811
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    tray = tray_of(shell)
    wait_track(player, FIRST)
    playerctl("play")
    wait_status(playerctl, "Playing")
    if state == "main hidden":
        main.close()
        waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide on a close request")
    if state == "mini-player shown":
        tray.click(MINI_PLAYER)
        shell.wait_visible("mini-player")
        site.wait_events("load", MINI_PATH)
    mini_loads = loads(site, MINI_PATH)

    with Signals(session_bus.address, "org.freedesktop.DBus.Properties", "PropertiesChanged") as changes:
        kill_engine(shell)
        wait_status(playerctl, "Stopped")
        assert player.metadata().get("xesam:title") is None, "the dead page's track is not shown any more"

        def commands_withdrawn():
            return [properties for interface, properties, _ in changes.seen()
                    if interface == PLAYER_INTERFACE and properties.get("CanPlay") is False]

        [withdrawn] = waiting.wait_until(commands_withdrawn, waiting.CHANGE, "play and pause to be withdrawn")
        assert withdrawn["CanPause"] is False and "CanControl" not in withdrawn

    site.wait_events("load", "/", count=2)
    if state == "mini-player shown":
        site.wait_events("load", MINI_PATH, count=mini_loads + 1)
    # The page declares its track again, paused as a fresh page is; play works.
    wait_track(player, FIRST)
    playerctl("play")
    wait_status(playerctl, "Playing")
    assert main.viewable() == (state != "main hidden"), "the recovery leaves main as it was"
    if state != "main hidden":
        waiting.wait_until(lambda: shows_player(main), waiting.LOAD, "the player painted in main again",
                           interval=0.2)
    assert shell.running()


def test_after_three_deaths_in_a_minute_the_page_is_left_until_the_user_reloads(shell, site, x_session):
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    for death in (1, 2, 3):
        kill_engine(shell)
        site.wait_events("load", "/", count=death + 1)

    kill_engine(shell)
    waiting.holds_for(lambda: loads(site) == 4, 8, "no fourth reload of the page")
    assert "not loaded again until the user reloads it" in shell.stderr()

    x_session.press("ctrl+r")
    site.wait_events("load", "/", count=5)
    assert shell.running() and main.viewable()
