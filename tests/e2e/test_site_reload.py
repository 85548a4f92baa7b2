"""The main window brings the site back by itself after its load failed for a
network reason, and leaves a page that loaded alone.

The suite's network is loopback only, so the system's network monitor reports
no change during these tests: what brings the site back here is the backoff
(2 s, 4 s, 8 s … 60 s) that runs while main shows the failure."""

import time

from harness import waiting

SHOW = "Показать NelvMusic"
MINI_PATH = "/desktop/mini-player"
FIRST_RETRY_S = 2
LONGEST_RETRY_S = 60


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


def hide_for_good(main):
    """Hides main once no retry is on its way: one that started while main was
    still shown (a busy machine may take longer than the first delay to get
    here) ends with a handoff that shows main again."""
    for _ in range(3):
        main.close()
        waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide on a close request")
        try:
            waiting.holds_for(lambda: not main.viewable(), FIRST_RETRY_S * 2, "main hidden")
            return
        except waiting.Timeout:
            continue
    raise AssertionError("main kept coming back while the site was unreachable")


def test_a_site_unreachable_at_start_comes_back_without_the_user(launch, site, tmp_path):
    site.stop()  # nothing listens on the site's port: connections are refused
    shell = launch()
    main = shell.wait_handoff()
    waiting.wait_until(lambda: shows_failure_page(main), waiting.LOAD, "WebKit's failure page in main",
                       interval=0.2)

    site.ensure_running()
    opened = time.monotonic()
    site.wait_events("load", "/", timeout=LONGEST_RETRY_S + waiting.LOAD)
    took = time.monotonic() - opened
    # The port opened right after the first failure: one of the first retries finds it.
    assert took < FIRST_RETRY_S + 4 + waiting.LOAD, took
    assert shell.wait_handoff().xid == main.xid, "the reload is a finished load: main is shown and focused"
    waiting.wait_until(lambda: shows_player(main), waiting.LOAD, "the player painted in main", interval=0.2)
    assert shell.running()


def test_no_request_while_main_is_hidden_and_the_retries_start_again_when_it_is_shown(
        launch, site, tray_of):
    site.stop()
    shell = launch()
    tray = tray_of(shell)
    main = shell.wait_handoff()
    hide_for_good(main)

    site.ensure_running()
    # The hidden mini-player's page starts loading with main's first finished
    # load and may reach the network late on a busy machine: that one load is
    # no retry. Main's page must not be asked for at all. Long enough for the
    # first three retries of a window that was shown.
    try:
        waiting.holds_for(lambda: page_requests(site) == 0 and len(site.events("request", MINI_PATH)) <= 1,
                          FIRST_RETRY_S * 7, "no request for the site's page while main is hidden")
    except waiting.Timeout as error:
        raise AssertionError(f"{error}; the site saw: {site.events('request')}") from None

    tray.click(SHOW)
    site.wait_events("load", "/", timeout=FIRST_RETRY_S + waiting.LOAD)
    shell.wait_handoff()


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
