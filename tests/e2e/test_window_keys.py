"""The keys of the main window and the mini-player, pressed through XTEST into
the focused window while the page has the keyboard focus."""

from pathlib import Path

import pytest
from Xlib import X

from harness import waiting

SHOW = "Показать NelvMusic"
MINI_PLAYER = "Мини-плеер"
MINI_PATH = "/desktop/mini-player"
SOURCE_PAGER = 2


def activate(window):
    """Gives a window the focus as a pager would."""
    window._ask_window_manager("_NET_ACTIVE_WINDOW", [SOURCE_PAGER, X.CurrentTime, 0, 0, 0])


def keys_seen(site, path="/"):
    return [(event["phase"], event["key"], event["ctrl"]) for event in site.events("key", path)]


def page_reaches_keys(site, x_session, path="/"):
    """Presses a key the shell does not bind and waits for the page to report it:
    the page has the keyboard focus, so a bound key it never sees was kept from it."""
    x_session.press("ctrl+e")
    waiting.wait_until(lambda: ("keydown", "e", True) in keys_seen(site, path), waiting.CHANGE,
                       f"Ctrl+E to reach the page {path}")


@pytest.mark.parametrize("key", ["ctrl+r", "F5"])
def test_reload_keys_reload_the_site_once_and_never_reach_the_page(shell, site, x_session, key):
    shell.wait_handoff()
    site.wait_events("load", "/")
    page_reaches_keys(site, x_session)
    before = keys_seen(site)

    x_session.press(key)
    site.wait_events("load", "/", count=2)
    waiting.holds_for(lambda: len(site.events("load", "/")) == 2, 3,
                      "one reload for one press")
    # The new page has the focus again after the handoff; nothing of the key arrived.
    pressed = [seen for seen in keys_seen(site) if seen not in before]
    assert not [seen for seen in pressed if seen[1] in ("r", "R", "F5")], pressed


def test_ctrl_w_hides_main_and_ctrl_q_quits_as_the_tray_does(shell, site, x_session, tray_of, shell_env):
    tray = tray_of(shell)
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    page_reaches_keys(site, x_session)
    state_file = Path(shell_env["XDG_CONFIG_HOME"]) / "ru.nelvmusic.desktop" / ".window-state.json"

    x_session.press("ctrl+w")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide on Ctrl+W")
    assert shell.running() and main.exists(), "Ctrl+W only hides main"

    tray.click(SHOW)
    waiting.wait_until(lambda: shell.focused("main"), waiting.CHANGE, "main shown and focused again")
    assert "w" not in [seen[1] for seen in keys_seen(site)]
    site.state.reset()
    page_reaches_keys(site, x_session)  # the keyboard is back in main
    assert not state_file.exists()
    x_session.press("ctrl+q")
    assert shell.wait_exit() == 0
    assert state_file.is_file(), "the window state is saved on the way out"
    assert shell.stderr() == ""
    assert "q" not in [seen[1] for seen in keys_seen(site)]


def test_ctrl_w_hides_the_mini_player_and_clears_its_tray_item(shell, site, x_session, tray_of):
    tray = tray_of(shell)
    main = shell.wait_handoff()
    tray.click(MINI_PLAYER)
    mini = shell.wait_visible("mini-player")
    tray.wait_checked(MINI_PLAYER, True)
    site.wait_events("load", MINI_PATH)
    activate(mini)
    waiting.wait_until(lambda: shell.focused("mini-player"), waiting.CHANGE, "the mini-player to have the focus")
    page_reaches_keys(site, x_session, MINI_PATH)

    x_session.press("ctrl+w")
    waiting.wait_until(lambda: not mini.viewable(), waiting.CHANGE, "the mini-player to hide on Ctrl+W")
    tray.wait_checked(MINI_PLAYER, False)
    assert main.viewable() and shell.running()
    assert "w" not in [seen[1] for seen in keys_seen(site, MINI_PATH)]
