"""The web engine's process behind the site's pages, grown far over its
budget, is started afresh only when nobody would notice: never while the site
plays, at once once it stands still with main hidden, and after playback has
stood still for a while with main shown. The pages come back quietly (main
stays as it was, no update check), the media player shows Stopped until the
fresh page declares again, and nothing is reported as a crash.

The test build reads the process's memory every few seconds and takes its
footprint shortly after the first load (scripts/build); the page grows by
holding memory of its own."""

import time

import pytest

from harness import waiting
from harness.update_server import MANIFEST_PATH
from package_builds import TEST_BUILD, cache_values
from test_engine_death import MINI_PATH, loads, web_processes
from test_mpris import FIRST, PLAYER_INTERFACE, Signals, wait_status, wait_track
from test_mpris import player, playerctl  # noqa: F401 (fixtures)
from test_site_reload import hide

WATCH = {name: int(cache_values(TEST_BUILD)[f"NELV_WEB_PROCESS_{name}"])
         for name in ("CHECK_SECONDS", "FOOTPRINT_SECONDS", "QUIET_SECONDS", "HEADROOM_MIB")}
# Twice the footprint or the headroom more, whichever is more: the page holds
# well beyond either for a footprint of the stand-in site's size.
HELD_MIB = 3 * WATCH["HEADROOM_MIB"]


def the_web_process(shell):
    [pid] = waiting.wait_until(lambda: web_processes(shell), waiting.LOAD, "the shell's web process")
    return pid


def statuses(changes):
    return [properties["PlaybackStatus"] for interface, properties, _ in changes.seen()
            if interface == PLAYER_INTERFACE and "PlaybackStatus" in properties]


@pytest.mark.parametrize("main_state", ["hidden", "shown"])
def test_a_grown_process_starts_afresh_only_when_nothing_plays_and_nobody_looks(
        main_state, launch, shell_env, channel, site, session_bus, playerctl, player):  # noqa: F811
    shell = launch(env=dict(shell_env, SSL_CERT_FILE=str(channel.ca_file)))
    main = shell.wait_handoff()
    loaded_at = time.monotonic()
    site.wait_events("load", MINI_PATH)
    channel.wait_checks(1, waiting.CHANGE)
    checks = len(channel.requests(MANIFEST_PATH))
    wait_track(player, FIRST)
    playerctl("play")
    wait_status(playerctl, "Playing")
    if main_state == "hidden":
        hide(main)
    engine = the_web_process(shell)

    # The footprint is taken once, from the first reading after its delay:
    # the page grows only after it.
    waiting.wait_until(lambda: time.monotonic() - loaded_at > WATCH["FOOTPRINT_SECONDS"] + 2 * WATCH["CHECK_SECONDS"],
                       WATCH["FOOTPRINT_SECONDS"] + waiting.LOAD, "the footprint to have been taken")
    site.command("hold_memory", mib=HELD_MIB)
    site.wait_events("memory_held")
    waiting.holds_for(lambda: web_processes(shell) == [engine],
                      WATCH["QUIET_SECONDS"] + 3 * WATCH["CHECK_SECONDS"],
                      "the same web process while the site plays")

    main_loads, mini_loads = loads(site), loads(site, MINI_PATH)
    with Signals(session_bus.address, "org.freedesktop.DBus.Properties", "PropertiesChanged") as changes:
        playerctl("pause")
        wait_status(playerctl, "Paused")
        paused_at = time.monotonic()
        waiting.wait_until(lambda: web_processes(shell) and engine not in web_processes(shell),
                           WATCH["QUIET_SECONDS"] + waiting.CHANGE, "a fresh web process")
        fresh_after = time.monotonic() - paused_at
        site.wait_events("load", "/", count=main_loads + 1)
        site.wait_events("load", MINI_PATH, count=mini_loads + 1)
        # The fresh page declares its track again, paused as a fresh page is.
        wait_track(player, FIRST)
        assert "Stopped" in statuses(changes), "the player showed Stopped while the page was away"

    if main_state == "shown":
        assert fresh_after >= WATCH["QUIET_SECONDS"] - WATCH["CHECK_SECONDS"], \
            f"a shown page started afresh {fresh_after:.1f} s after the pause"
    assert main.viewable() == (main_state == "shown"), "the fresh start leaves main as it was"
    waiting.holds_for(lambda: len(channel.requests(MANIFEST_PATH)) == checks, 2 * WATCH["CHECK_SECONDS"],
                      "no update check after the quiet reload")
    playerctl("play")
    wait_status(playerctl, "Playing")
    assert "crashed" not in shell.stderr() and "out of memory" not in shell.stderr()
    assert shell.running()
