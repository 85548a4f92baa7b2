"""The main window brings the site back by itself after its load failed for a
network reason, and leaves a page that loaded alone.

The suite's network is loopback only, so the system's network monitor reports
no change during these tests: what brings the site back here is the backoff
(2 s, 4 s, 8 s … 60 s) that runs while main shows the failure, or the hidden
delay while main is hidden (once a minute as shipped, 10 s in the test
build). These reloads are the shell's own: they never
show main or take the focus."""

import time

from harness import waiting
from package_builds import TEST_BUILD, cache_values
from test_media_keys import other_window  # noqa: F401 (a fixture)

SHOW = "Показать NelvMusic"
FIRST_RETRY_S = 2
LONGEST_RETRY_S = 60
# Once a minute as shipped; the test build waits less (scripts/build).
HIDDEN_RETRY_S = int(cache_values(TEST_BUILD)["NELV_HIDDEN_SITE_RETRY_SECONDS"])


def brightness(window):
    """Mean brightness (0-255) of a patch near the top-left of the page: WebKit's
    failure page is white, the stand-in player is dark."""
    rows = window.pixels(8, 8, 32, 32)
    return sum(sum(pixel) / 3 for row in rows for pixel in row) / (32 * 32)


def shows_failure_page(window):
    return brightness(window) > 200


def shows_player(window):
    return brightness(window) < 60


def page_requests(site):
    return len(site.events("request", "/"))


def hide(main):
    main.close()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide on a close request")


def start_offline(launch, site):
    """A shell started while nothing listens on the site's port (connections
    are refused), showing WebKit's failure page in main; gives (shell, main)."""
    site.stop()
    shell = launch()
    main = shell.wait_handoff()
    waiting.wait_until(lambda: shows_failure_page(main), waiting.LOAD, "WebKit's failure page in main",
                       interval=0.2)
    return shell, main


def test_a_site_unreachable_at_start_comes_back_without_the_user(launch, site, tmp_path):
    shell, main = start_offline(launch, site)

    site.ensure_running()
    opened = time.monotonic()
    site.wait_events("load", "/", timeout=LONGEST_RETRY_S + waiting.LOAD)
    took = time.monotonic() - opened
    # The port opened right after the first failure: one of the first retries finds it.
    assert took < FIRST_RETRY_S + 4 + waiting.LOAD, took
    waiting.wait_until(lambda: shows_player(main), waiting.LOAD, "the player painted in main", interval=0.2)
    assert shell.running()


def test_retries_and_the_recovery_leave_the_focus_where_the_user_put_it(launch, site, other_window, windows):
    shell, main = start_offline(launch, site)
    other_window.activate()
    focused = windows.active()
    assert focused != main.xid

    # The retries at 2, 4 and 8 s, and the one at 16 s that finds the site back.
    waiting.holds_for(lambda: windows.active() == focused, FIRST_RETRY_S * 7, "the other window keeping the focus")
    site.ensure_running()
    site.wait_events("load", "/", timeout=FIRST_RETRY_S * 16 + waiting.LOAD)
    waiting.wait_until(lambda: shows_player(main), waiting.LOAD, "the player painted in main", interval=0.2)
    assert windows.active() == focused, "the recovered page took the focus"
    assert main.viewable()


def test_a_hidden_main_is_retried_on_the_hidden_delay_and_stays_hidden(launch, site, tray_of):
    site.stop()
    shell = launch()
    tray = tray_of(shell)
    main = shell.wait_handoff()
    hide(main)

    site.ensure_running()
    hidden_at = time.monotonic()
    # The hidden mini-player's page also loads with main's first finished load
    # and retries on its own: only main's page counts here.
    site.wait_events("load", "/", timeout=HIDDEN_RETRY_S + waiting.LOAD)
    assert time.monotonic() - hidden_at < HIDDEN_RETRY_S + waiting.LOAD
    assert not main.viewable(), "the quiet reload left main hidden"
    waiting.holds_for(lambda: not main.viewable(), FIRST_RETRY_S, "main staying hidden")

    tray.click(SHOW)
    shell.wait_handoff()
    waiting.wait_until(lambda: shows_player(main), waiting.LOAD, "the player painted in main", interval=0.2)


def test_a_page_that_loaded_and_then_lost_its_server_is_not_reloaded(shell, site):
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    assert page_requests(site) == 1

    site.stop()
    waiting.holds_for(lambda: shell.running() and main.viewable(), FIRST_RETRY_S * 3,
                      "main as it was while the server is gone")
    site.ensure_running()
    waiting.holds_for(lambda: page_requests(site) == 1, FIRST_RETRY_S * 3,
                      "no second request for the page once the server is back")
    assert shows_player(main), "the page the site loaded stays on screen"
