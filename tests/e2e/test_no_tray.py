"""A desktop without a tray, as stock GNOME is: closing main must not hide it
where its user cannot find it. With no StatusNotifierWatcher on the session
bus, a close minimises main (it stays in the task bar and the switcher);
once a panel comes, a close hides main into its tray again."""

import pytest

from harness import environment, waiting
from harness.bus import SessionBus
from harness.status_notifier import StatusNotifierWatcher
from tray_helpers import wait_tray_item


@pytest.fixture
def bus_without_panel(tmp_path):
    bus = SessionBus(tmp_path, environment.base_env())
    bus.start()
    yield bus
    bus.stop()


def minimised(main):
    return "HIDDEN" in main.states()


def test_close_minimises_main_until_a_panel_comes_then_hides_it(launch, x_session, windows, bus_without_panel,
                                                                tmp_path):
    env = environment.program_env(x_session.display_name, bus_without_panel.address, tmp_path / "home",
                                  tmp_path / "runtime")
    shell = launch(env=env)
    main = shell.wait_handoff()

    main.close()
    waiting.wait_until(lambda: minimised(main), waiting.CHANGE, "main to be minimised on a close request")
    assert main.xid in windows.managed(), "a minimised main stays in the task bar"
    x_session.press("ctrl+alt+v")
    waiting.wait_until(lambda: main.viewable() and not minimised(main) and shell.focused("main"), waiting.CHANGE,
                       "Ctrl+Alt+V to bring the minimised main back, focused")

    watcher = StatusNotifierWatcher(bus_without_panel.address)
    watcher.start()
    try:
        wait_tray_item(watcher, bus_without_panel.address, shell)
        main.close()
        waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide into the tray")
        assert not minimised(main) and main.xid not in windows.managed(), "hidden, not minimised"
        x_session.press("ctrl+alt+v")
        waiting.wait_until(lambda: main.viewable() and shell.focused("main"), waiting.CHANGE,
                           "Ctrl+Alt+V to show main again")
    finally:
        watcher.stop()
