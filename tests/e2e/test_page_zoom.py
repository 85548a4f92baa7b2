"""The zoom of main's page: Ctrl+plus (Ctrl+=, the keypad's plus), Ctrl+minus,
Ctrl+0 and the wheel with Ctrl step it through a browser's levels, pressed
and turned through XTEST; the page sees none of them. The zoom is read back
from the page as its width in its own pixels (window.innerWidth), which a zoom
changes and the display's scale does not, and it stays through a reload, the
death of the engine's process and a restart."""

import json
import subprocess
from pathlib import Path

import pytest

from harness import waiting
from test_engine_death import MINI_PATH, kill_engine
from test_tray import MINI_PLAYER
from test_window_keys import keys_seen, page_reaches_keys

ZOOM_FILE = Path("ru.nelvmusic.desktop") / ".page-zoom.json"


def zoom_of(main, measured):
    """The page's zoom from a measure or load report: the window's width over the page's."""
    return main.size()[0] / measured["innerWidth"]


def wait_zoom(site, main, expected, path="/"):
    """Asks the page for its size until it shows the expected zoom (within a pixel's rounding)."""
    def shown():
        site.command("measure", path=path)
        measured = site.wait_events("measure", path, count=len(site.events("measure", path)) + 1)[-1]
        return abs(zoom_of(main, measured) - expected) < 0.015

    waiting.wait_until(shown, waiting.CHANGE, f"the page at {expected:.0%}", interval=0.1)


def loaded_zoom(site, main, count):
    """The zoom the page had when its load number count finished."""
    return round(zoom_of(main, site.wait_events("load", "/", count=count)[count - 1]), 2)


def xdotool(x_session, *steps):
    subprocess.run(["xdotool", *steps], env=x_session.env, check=True, timeout=waiting.CHANGE * waiting.SCALE)


def wheel(x_session, main, button, ctrl):
    """Turns the wheel over the middle of main: button 4 away from the user, 5 towards. (The
    pointer may be there already, where mousemove --sync would wait for ever for it to move.)"""
    x, y = main.position()
    width, height = main.size()
    turn = ["click", str(button)]
    xdotool(x_session, "mousemove", str(x + width // 2), str(y + height // 2),
            *(["keydown", "ctrl", *turn, "keyup", "ctrl"] if ctrl else turn))


@pytest.fixture
def zoom_file(shell_env):
    return Path(shell_env["XDG_CONFIG_HOME"]) / ZOOM_FILE


def test_zoom_keys_step_the_page_and_the_zoom_stays_through_reload_engine_death_and_restart(
        launch, site, x_session, zoom_file, tray_of):
    shell = launch()
    main = shell.wait_handoff()
    assert loaded_zoom(site, main, 1) == 1.0
    page_reaches_keys(site, x_session)
    before = keys_seen(site)

    for key, expected in [("ctrl+plus", 1.1), ("ctrl+equal", 1.25), ("ctrl+KP_Add", 1.5), ("ctrl+minus", 1.25)]:
        x_session.press(key)
        wait_zoom(site, main, expected)
    assert json.loads(zoom_file.read_text()) == {"zoom_percent": 125}
    pressed = [seen for seen in keys_seen(site) if seen not in before]
    assert not [seen for seen in pressed if seen[1] in ("+", "=", "-")], pressed

    x_session.press("ctrl+r")
    assert loaded_zoom(site, main, 2) == 1.25, "the zoom stays through the user's reload"
    kill_engine(shell)
    assert loaded_zoom(site, main, 3) == 1.25, "the zoom stays through a new engine process"

    # The mini-player keeps its own size.
    tray_of(shell).click(MINI_PLAYER)
    mini = shell.wait_visible("mini-player")
    site.wait_events("load", MINI_PATH)
    wait_zoom(site, mini, 1.0, path=MINI_PATH)

    x_session.press("ctrl+q")
    assert shell.wait_exit() == 0
    site.state.reset()
    shell = launch()
    main = shell.wait_handoff()
    assert loaded_zoom(site, main, 1) == 1.25, "the zoom stays through a restart"
    page_reaches_keys(site, x_session)
    x_session.press("ctrl+0")
    wait_zoom(site, main, 1.0)
    assert json.loads(zoom_file.read_text()) == {"zoom_percent": 100}
    assert shell.stderr() == ""


def test_steps_end_at_the_browsers_limits(launch, site, x_session, zoom_file):
    zoom_file.parent.mkdir(parents=True)
    zoom_file.write_text('{"zoom_percent": 260}')
    shell = launch()
    main = shell.wait_handoff()
    assert loaded_zoom(site, main, 1) == 2.6, "a level between two steps is kept as it is"
    page_reaches_keys(site, x_session)
    x_session.press("ctrl+plus", "ctrl+plus")
    wait_zoom(site, main, 3.0)
    x_session.press(*["ctrl+minus"] * 14)
    wait_zoom(site, main, 0.5)
    assert json.loads(zoom_file.read_text()) == {"zoom_percent": 50}


def test_the_wheel_with_ctrl_zooms_and_never_reaches_the_page(shell, site, x_session):
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    page_reaches_keys(site, x_session)

    wheel(x_session, main, 4, ctrl=True)
    wait_zoom(site, main, 1.1)
    wheel(x_session, main, 5, ctrl=True)
    wheel(x_session, main, 5, ctrl=True)
    wait_zoom(site, main, 0.9)
    # Without Ctrl the wheel is the page's: it sees this turn and none before.
    wheel(x_session, main, 5, ctrl=False)
    waiting.wait_until(lambda: site.events("wheel"), waiting.CHANGE, "the plain wheel turn to reach the page")
    assert [event["ctrl"] for event in site.events("wheel")] == [False]
    wait_zoom(site, main, 0.9)


@pytest.mark.parametrize("content", ["{\"zoom_percent\": 900}", "not json"], ids=["out of range", "not JSON"])
def test_a_bad_file_keeps_the_default_is_said_and_stays_until_the_user_zooms(
        launch, site, x_session, zoom_file, content):
    zoom_file.parent.mkdir(parents=True)
    zoom_file.write_text(content)
    shell = launch()
    main = shell.wait_handoff()
    assert loaded_zoom(site, main, 1) == 1.0
    waiting.wait_until(lambda: "the saved page zoom is not used" in shell.stderr(), waiting.CHANGE,
                       "the bad file to be said")
    assert str(zoom_file) in shell.stderr()
    page_reaches_keys(site, x_session)
    x_session.press("ctrl+0")  # already the default: nothing chosen
    x_session.press("ctrl+q")
    assert shell.wait_exit() == 0
    assert zoom_file.read_text() == content

    site.state.reset()
    shell = launch()
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    page_reaches_keys(site, x_session)
    x_session.press("ctrl+minus")
    wait_zoom(site, main, 0.9)
    assert json.loads(zoom_file.read_text()) == {"zoom_percent": 90}
