"""The web engine's process behind the site's pages, grown far over its
budget, is started afresh only when nobody would notice, whether main is shown
or not: never while the site plays, a stopped page after a quiet pause, a
paused track only after a long stillness (the user may come back to it). The
pages come back quietly (main stays as it was, no update check), the media
player shows Stopped until the fresh page declares again, and nothing is taken
for a crash: each page loads once.

The test build reads the process's memory every few seconds and takes its
footprint shortly after the first load (scripts/build); the page grows by
holding memory of its own."""

import time

import pytest

from harness import waiting
from harness.update_server import MANIFEST_PATH
from package_builds import TEST_BUILD, cache_values
from test_engine_death import MINI_PATH, kill_engine, loads, web_processes
from test_mpris import FIRST, PLAYER_INTERFACE, Signals, wait_status, wait_track
from test_mpris import player, playerctl  # noqa: F401 (fixtures)
from test_site_reload import hide

WATCH = {name: int(cache_values(TEST_BUILD)[f"NELV_WEB_PROCESS_{name}"])
         for name in ("CHECK_SECONDS", "FOOTPRINT_SECONDS", "QUIET_SECONDS", "PAUSED_SECONDS", "HEADROOM_MIB")}
# kRecoveriesPerWindow: the engine deaths within a minute after which a page is
# left as it is.
RECOVERIES_PER_MINUTE = 3
# Twice the footprint or the headroom more, whichever is more: the page holds
# well beyond either for a footprint of the stand-in site's size.
HELD_MIB = 3 * WATCH["HEADROOM_MIB"]


def the_web_process(shell):
    [pid] = waiting.wait_until(lambda: web_processes(shell), waiting.LOAD, "the shell's web process")
    return pid


def statuses(changes):
    return [properties["PlaybackStatus"] for interface, properties, _ in changes.seen()
            if interface == PLAYER_INTERFACE and "PlaybackStatus" in properties]


@pytest.mark.parametrize("main_state, stillness", [("hidden", "paused"), ("shown", "stopped")])
def test_a_grown_process_starts_afresh_only_when_nothing_plays_and_nobody_looks(
        main_state, stillness, launch, shell_env, channel, site, session_bus, playerctl, player):  # noqa: F811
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
    # How long the site stands still first: a paused track is one the user
    # may come back to any moment.
    wait = WATCH["PAUSED_SECONDS" if stillness == "paused" else "QUIET_SECONDS"]
    with Signals(session_bus.address, "org.freedesktop.DBus.Properties", "PropertiesChanged") as changes:
        if stillness == "paused":
            playerctl("pause")
            wait_status(playerctl, "Paused")
        else:
            site.command("stop")
            wait_status(playerctl, "Stopped")
        still_at = time.monotonic()
        waiting.wait_until(lambda: web_processes(shell) and engine not in web_processes(shell),
                           wait + waiting.CHANGE, "a fresh web process")
        fresh_after = time.monotonic() - still_at
        site.wait_events("load", "/", count=main_loads + 1)
        site.wait_events("load", MINI_PATH, count=mini_loads + 1)
        # The fresh page declares its track again, paused as a fresh page is.
        wait_track(player, FIRST)
        assert "Stopped" in statuses(changes), "the player showed Stopped while the page was away"

    # The readings come every CHECK_SECONDS: the fresh start is due at the
    # first one after the wait, and not before it.
    assert wait - WATCH["CHECK_SECONDS"] <= fresh_after <= wait + 3 * WATCH["CHECK_SECONDS"], \
        f"the {main_state} page, {stillness}, started afresh {fresh_after:.1f} s after it stood still"
    # Ended by the shell, not taken for a crash: a page recovers from as many
    # engine deaths within a minute as CrashBudget allows, so the fresh start
    # must not have spent one of them.
    waiting.holds_for(lambda: (loads(site), loads(site, MINI_PATH)) == (main_loads + 1, mini_loads + 1),
                      2 * WATCH["CHECK_SECONDS"], "one load of each page after the fresh start")
    assert main.viewable() == (main_state == "shown"), "the fresh start leaves main as it was"
    waiting.holds_for(lambda: len(channel.requests(MANIFEST_PATH)) == checks, 2 * WATCH["CHECK_SECONDS"],
                      "no update check after the quiet reload")
    playerctl("play")
    wait_status(playerctl, "Playing")
    assert "crashed" not in shell.stderr() and "out of memory" not in shell.stderr()
    # Within the minute of the fresh start, the page still recovers from
    # every death it is allowed.
    loaded = loads(site)
    for death in range(1, RECOVERIES_PER_MINUTE + 1):
        kill_engine(shell)
        site.wait_events("load", "/", count=loaded + death)
    assert "again" not in shell.stderr(), shell.stderr()
    assert shell.running()
