"""Window state between runs: main and the mini-player come back with the size,
place and maximised state they had when the shell last ended; the state file
in the configuration directory is read at start and written at an orderly exit."""

import json
import signal
from pathlib import Path

import pytest

from harness import waiting
from tray_helpers import wait_tray_item

FIELDS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]
DEFAULT = dict(zip(FIELDS, [0, 0, 0, 0, 0, 0, False, True, True, False]))
MAIN_SIZE = (1280, 800)
SOURCE_PAGER = 2
MINI_PLAYER_ITEM = "Мини-плеер"
MINI_SIZE = (300, 110)


def record(width, height, x, y, maximized=False, prev=None):
    prev_x, prev_y = prev if prev is not None else (x, y)
    return dict(DEFAULT, width=width, height=height, x=x, y=y, prev_x=prev_x, prev_y=prev_y, maximized=maximized)


@pytest.fixture
def state_file(shell_env):
    return Path(shell_env["XDG_CONFIG_HOME"]) / "ru.nelvmusic.desktop" / ".window-state.json"


def save_states(state_file, states):
    state_file.parent.mkdir(parents=True, exist_ok=True)
    state_file.write_text(states if isinstance(states, str) else json.dumps(states))


def frame_position(window):
    """Where the window's frame is: the place the state file holds."""
    (x, y), (left, _, top, _) = window.position(), window.frame_extents()
    return x - left, y - top


def geometry(window):
    return window.position(), window.size()


def place(window, x, y, width=None, height=None):
    """Moves (and resizes) the window through the window manager, as a user dragging it does."""
    before = geometry(window)
    flags = (1 << 8) | (1 << 9) | (SOURCE_PAGER << 12)
    if width is not None:
        flags |= (1 << 10) | (1 << 11)
    window._ask_window_manager("_NET_MOVERESIZE_WINDOW", [flags, x, y, width or 0, height or 0])
    size = (width, height) if width is not None else before[1]
    waiting.wait_until(lambda: window.size() == size and geometry(window) != before, waiting.CHANGE,
                       f"the window to move to {x},{y} at {size}")


def show_mini_player(shell, status_notifier_watcher, session_bus):
    """Shows the mini-player as the user does, through the tray menu."""
    tray = wait_tray_item(status_notifier_watcher, session_bus.address, shell)
    try:
        tray.click(MINI_PLAYER_ITEM)
    finally:
        tray.close()
    return shell.wait_visible("mini-player")


def set_maximised(window, session, maximised):
    atoms = [session.atom("_NET_WM_STATE_MAXIMIZED_VERT"), session.atom("_NET_WM_STATE_MAXIMIZED_HORZ")]
    window._ask_window_manager("_NET_WM_STATE", [1 if maximised else 0, *atoms, SOURCE_PAGER, 0])
    waiting.wait_until(lambda: ({"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.states()) == maximised,
                       waiting.CHANGE, f"the window to be {'maximised' if maximised else 'restored'}")


def end(shell):
    shell.signal()  # SIGTERM, as a session logout sends
    assert shell.wait_exit() == 0


def read_states(state_file):
    text = state_file.read_text()
    assert text.startswith("{\n  \"") and not text.endswith("\n"), "two-space indent, no newline at the end"
    return json.loads(text)


@pytest.mark.parametrize("at_exit", ["visible", "closed to the tray"])
def test_main_comes_back_with_its_size_and_place(launch, state_file, at_exit):
    # A window this shell never creates keeps its record.
    other = {"tool": record(640, 480, 10, 20, prev=(30, 40))}
    save_states(state_file, other)
    first = launch()
    main = first.wait_handoff()
    place(main, 420, 260, 1100, 700)
    before, frame = geometry(main), frame_position(main)
    if at_exit == "closed to the tray":
        main.close()
        waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    end(first)

    saved = read_states(state_file)
    assert set(saved) == {"main", "mini-player", "tool"}, "no record for the splash"
    assert saved["main"] == record(1100, 700, *frame)
    assert saved["tool"] == other["tool"]

    later = launch()
    main = later.wait_handoff()
    assert geometry(main) == before


def test_the_mini_player_comes_back_where_it_was(launch, state_file, status_notifier_watcher, session_bus):
    first = launch()
    first.wait_handoff()
    mini = show_mini_player(first, status_notifier_watcher, session_bus)
    place(mini, 900, 600)
    before, frame = geometry(mini), frame_position(mini)
    end(first)
    assert read_states(state_file)["mini-player"] == record(*MINI_SIZE, *frame)

    later = launch()
    later.wait_handoff()
    mini = show_mini_player(later, status_notifier_watcher, session_bus)
    assert geometry(mini) == before


def test_a_resize_and_a_maximise_that_arrive_together_keep_the_size_before_the_maximise(launch, state_file,
                                                                                       x_session):
    shell = launch()
    main = shell.wait_handoff()
    # A shell busy elsewhere reads the window manager's notifications of both
    # only once both have been sent.
    shell.signal(signal.SIGSTOP)
    try:
        place(main, 500, 300, 1000, 650)
        set_maximised(main, x_session, True)
    finally:
        shell.signal(signal.SIGCONT)
    end(shell)
    saved = read_states(state_file)["main"]
    assert (saved["maximized"], saved["width"], saved["height"]) == (True, 1000, 650)


def test_a_window_maximised_at_exit_comes_back_maximised_over_its_earlier_place(launch, state_file, x_session):
    first = launch()
    main = first.wait_handoff()
    place(main, 500, 300, 1000, 650)
    before, frame = geometry(main), frame_position(main)
    end(first)

    # Opened where it was left, maximised there, and the shell ended.
    second = launch()
    main = second.wait_handoff()
    assert geometry(main) == before
    set_maximised(main, x_session, True)
    end(second)
    saved = read_states(state_file)["main"]
    assert saved["maximized"] is True
    assert (saved["width"], saved["height"]) == (1000, 650), "the maximised size is not the one kept"
    assert (saved["prev_x"], saved["prev_y"]) == frame

    third = launch()
    main = third.wait_handoff()
    waiting.wait_until(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= main.states(), waiting.CHANGE,
                       "main to open maximised")
    set_maximised(main, x_session, False)
    waiting.wait_until(lambda: geometry(main) == before, waiting.CHANGE,
                       f"main to come back to {before} when un-maximised; it is at {geometry(main)}")


@pytest.mark.parametrize("maximized", [False, True], ids=["normal", "maximised"])
def test_a_saved_place_off_every_monitor_leaves_placement_to_the_window_manager(launch, state_file, x_session,
                                                                              maximized):
    # Saved on a monitor to the right of this one that is no longer there.
    save_states(state_file, {"main": record(1000, 650, 2500, 300, maximized=maximized, prev=(2600, 400))})
    shell = launch()
    main = shell.wait_handoff()
    if maximized:
        waiting.wait_until(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= main.states(), waiting.CHANGE,
                           "main to open maximised")
        set_maximised(main, x_session, False)
    waiting.wait_until(lambda: main.size() == (1000, 650), waiting.CHANGE,
                       f"main to have its saved size; it is {main.size()}")
    x, y = frame_position(main)
    area_x, area_y, area_width, area_height = x_session.work_area()
    assert area_x <= x < area_x + area_width and area_y <= y < area_y + area_height, "placed on screen"


@pytest.mark.parametrize("content", [
    json.dumps({"main": {name: value for name, value in record(1000, 650, 300, 200).items() if name != "fullscreen"}}),
    json.dumps({"main": record(1000, 650, 300, 200)})[:-1],
    "",
], ids=["record without fullscreen", "cut short", "empty"])
def test_a_malformed_state_file_is_ignored_and_rewritten_at_exit(launch, state_file, content):
    save_states(state_file, content)
    shell = launch()
    main = shell.wait_handoff()
    assert main.size() == MAIN_SIZE, "nothing of the bad file is applied"
    frame = frame_position(main)
    end(shell)

    saved = read_states(state_file)
    assert set(saved) == {"main", "mini-player"}
    assert all(list(fields) == FIELDS for fields in saved.values()), "complete records, fields in order"
    assert saved["main"] == record(*MAIN_SIZE, *frame)
    # The mini-player was never on screen in this run: its record is the
    # window as it was made, its own size where the window stood.
    mini = saved["mini-player"]
    assert mini == record(*MINI_SIZE, mini["x"], mini["y"])


def test_a_window_not_shown_in_a_run_keeps_its_saved_record(launch, state_file):
    mini = record(300, 110, 700, 500, prev=(650, 450))
    save_states(state_file, {"mini-player": mini})
    shell = launch()
    shell.wait_handoff()
    end(shell)
    assert read_states(state_file)["mini-player"] == mini


# Roads by which a window leaves the screen and comes back within one run.
def hide_by_closing(shell, window, **_):
    window.close()


def hide_by_shortcut(shell, window, x_session, **_):
    x_session.press("ctrl+alt+v")


def hide_from_the_tray(shell, window, tray, **_):
    tray.click(MINI_PLAYER_ITEM)


def show_from_the_tray(shell, window, tray, **_):
    tray.click("Показать NelvMusic" if window.role == "main" else MINI_PLAYER_ITEM)


def show_by_shortcut(shell, window, x_session, **_):
    x_session.press("ctrl+alt+v")


def show_by_a_second_start(shell, window, launch, **_):
    assert launch().wait_exit() == 0, "the later start hands off and ends"


MAIN_ROADS = {
    "closed, shown from the tray": (hide_by_closing, show_from_the_tray),
    "Ctrl+Alt+V twice": (hide_by_shortcut, show_by_shortcut),
    "closed, shown by a second start": (hide_by_closing, show_by_a_second_start),
}
MINI_PLAYER_ROADS = {
    "closed, shown from the tray": (hide_by_closing, show_from_the_tray),
    "hidden and shown from the tray": (hide_from_the_tray, show_from_the_tray),
}


def hide_and_show_again(shell, window, road, **context):
    hide, show = road
    hide(shell, window, **context)
    waiting.wait_until(lambda: not window.viewable(), waiting.CHANGE, f"{window.role} to hide")
    show(shell, window, **context)
    return shell.wait_visible(window.role)


@pytest.mark.parametrize("maximised", [False, True], ids=["normal", "maximised"])
@pytest.mark.parametrize("road", MAIN_ROADS.values(), ids=MAIN_ROADS.keys())
def test_main_hidden_comes_back_where_it_was(launch, x_session, tray_of, road, maximised):
    shell = launch()
    main = shell.wait_handoff()
    place(main, 200, 150, 1100, 700)
    before = geometry(main)
    if maximised:
        set_maximised(main, x_session, True)
    main = hide_and_show_again(shell, main, road, x_session=x_session, tray=tray_of(shell), launch=launch)
    if maximised:
        waiting.wait_until(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= main.states(), waiting.CHANGE,
                           f"main to come back maximised; its states are {main.states()}")
        set_maximised(main, x_session, False)
    waiting.wait_until(lambda: geometry(main) == before, waiting.CHANGE,
                       f"main to come back at {before}; it is at {geometry(main)}")


@pytest.mark.parametrize("road", MINI_PLAYER_ROADS.values(), ids=MINI_PLAYER_ROADS.keys())
def test_the_mini_player_hidden_comes_back_where_it_was(launch, x_session, tray_of, road):
    shell = launch()
    shell.wait_handoff()
    tray = tray_of(shell)
    tray.click(MINI_PLAYER_ITEM)
    mini = shell.wait_visible("mini-player")
    place(mini, 1500, 60)
    before = geometry(mini)
    mini = hide_and_show_again(shell, mini, road, x_session=x_session, tray=tray)
    waiting.wait_until(lambda: geometry(mini) == before, waiting.CHANGE,
                       f"the mini-player to come back at {before}; it is at {geometry(mini)}")
