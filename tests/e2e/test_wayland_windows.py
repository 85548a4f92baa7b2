"""The shell's windows in a KDE Plasma Wayland session (headless kwin_wayland with
XWayland). By default the shell runs on XWayland there, where the mini-player can
stay above other windows and windows report where they are; run natively
(GDK_BACKEND=wayland) it says once that no window can stay above, and it never
overwrites a remembered place with the (0, 0) that GTK reads on Wayland."""

import json
import subprocess
from pathlib import Path

import pytest
from Xlib import X, Xatom, error

from harness import processes, waiting
from harness.status_notifier import StatusNotifierWatcher
from tray_helpers import wait_tray_item

MINI_PLAYER_ITEM = "Мини-плеер"
NOT_ABOVE = "no window can stay above the others"
MINI_SIZE = (300, 110)
FIELDS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]


def record(width, height, x, y):
    return dict(zip(FIELDS, [width, height, x, y, x, y, False, True, True, False]))


REMEMBERED = {"main": record(1280, 800, 400, 200), "mini-player": record(300, 110, 1500, 60)}


@pytest.fixture
def panel(kwin_session):
    """A tray host on the KDE session's bus."""
    watcher = StatusNotifierWatcher(kwin_session.bus_address)
    watcher.start()
    yield watcher
    watcher.stop()


def click_tray(panel, kwin_session, shell, label):
    tray = wait_tray_item(panel, kwin_session.bus_address, shell)
    try:
        tray.click(label)
    finally:
        tray.close()


def stacking(kwin_session):
    """X11 clients of XWayland from bottom to top, as KWin stacks them."""
    return kwin_session.root_property("_NET_CLIENT_LIST_STACKING", Xatom.WINDOW) or []


@pytest.fixture
def other_window(kwin_session, tmp_path):
    """Another application's X11 window: raise() activates it, as a click on it would."""
    env = kwin_session.env
    proc = processes.start(["xmessage", "-geometry", "+1400+40", "another application"], env,
                           tmp_path / "xmessage.log")

    def mapped_xmessage():
        for xid in kwin_session.root_property("_NET_CLIENT_LIST", Xatom.WINDOW) or []:
            try:
                window = kwin_session.display.create_resource_object("window", xid)
                if window.get_wm_class() == ("xmessage", "Xmessage") and \
                        window.get_attributes().map_state == X.IsViewable:
                    return xid
            except error.BadWindow:
                continue
        return None

    xid = waiting.wait_until(mapped_xmessage, waiting.START, "the xmessage window")

    class Other:
        def raise_(self):
            subprocess.run(["xdotool", "windowactivate", "--sync", str(xid), "windowraise", str(xid)], env=env,
                           check=True, timeout=waiting.CHANGE * waiting.SCALE)

    other = Other()
    other.xid = xid
    yield other
    processes.kill_tree(proc)


def test_the_mini_player_from_the_tray_stays_above_a_window_raised_after_it(kwin_launch, kwin_session, site, panel,
                                                                              other_window):
    shell = kwin_launch()
    shell.wait_handoff()
    click_tray(panel, kwin_session, shell, MINI_PLAYER_ITEM)
    mini = shell.wait_visible("mini-player")
    assert "ABOVE" in mini.states()

    other_window.raise_()
    waiting.wait_until(lambda: other_window.xid in stacking(kwin_session) and mini.xid in stacking(kwin_session),
                       waiting.CHANGE, "both windows in KWin's stacking list")
    order = stacking(kwin_session)
    assert order.index(mini.xid) > order.index(other_window.xid), "the mini-player is above the raised window"
    # Its own size, not its page's: GTK gives a non-resizable window its content's natural size.
    assert mini.size() == mini.size_limits()[0] == MINI_SIZE
    assert NOT_ABOVE not in shell.stderr()


def frame_position(window):
    # KWin sets no frame extents on a window without decorations (the mini-player).
    (x, y), (left, _, top, _) = window.position(), window.frame_extents() or (0, 0, 0, 0)
    return x - left, y - top


@pytest.mark.parametrize("backend", ["xwayland", "wayland"])
def test_remembered_places_survive_a_wayland_session(kwin_launch, kwin_env, kwin_session, site, panel, tmp_path,
                                                     backend):
    state_file = Path(kwin_env["XDG_CONFIG_HOME"]) / "ru.nelvmusic.desktop" / ".window-state.json"
    state_file.parent.mkdir(parents=True)
    state_file.write_text(json.dumps(REMEMBERED))
    shell = kwin_launch(env=dict(kwin_env, GDK_BACKEND="wayland") if backend == "wayland" else None)
    site.wait_events("load", "/")
    if backend == "xwayland":
        main = shell.wait_handoff()
        assert frame_position(main) == (400, 200), "main is put back where it was"
    click_tray(panel, kwin_session, shell, MINI_PLAYER_ITEM)
    if backend == "xwayland":
        mini = shell.wait_visible("mini-player")
        assert (frame_position(mini), mini.size()) == ((1500, 60), MINI_SIZE)
    else:
        site.wait_events("load", "/desktop/mini-player")

    shell.signal()  # SIGTERM, as a logout sends
    assert shell.wait_exit() == 0
    saved = json.loads(state_file.read_text())
    assert {label: (saved[label]["x"], saved[label]["y"]) for label in REMEMBERED} == \
        {"main": (400, 200), "mini-player": (1500, 60)}
    assert shell.stderr().count(NOT_ABOVE) == (1 if backend == "wayland" else 0), shell.stderr()
