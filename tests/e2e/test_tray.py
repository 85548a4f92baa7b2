"""The tray icon and its menu, driven as a desktop panel drives them: through the
item the shell registers with the StatusNotifierWatcher and its dbusmenu."""

import os
import shutil
import stat
import subprocess
from pathlib import Path

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402
from Xlib import X  # noqa: E402

from harness import waiting  # noqa: E402
from harness.shell import Shell  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
WINDOW_ICON = REPO / "icons" / "window-icon.rgba"
SOURCE_PAGER = 2

SHOW = "Показать NelvMusic"
MINI_PLAYER = "Мини-плеер"
PLAY_PAUSE = "Play/Pause"
NEXT = "Следующий трек"
PREV = "Предыдущий трек"
AUTOSTART = "Запускать при входе в систему"
CHECK_UPDATES = "Проверить обновления"
QUIT = "Выход"

MENU = [
    ("normal", SHOW),
    ("check", MINI_PLAYER),
    ("separator", None),
    ("normal", PLAY_PAUSE),
    ("normal", NEXT),
    ("normal", PREV),
    ("separator", None),
    ("check", AUTOSTART),
    ("normal", CHECK_UPDATES),
    ("separator", None),
    ("normal", QUIT),
]


@pytest.fixture
def autostart_entry(shell_env):
    return Path(shell_env["HOME"]) / ".config" / "autostart" / "NelvMusic.desktop"


def activate(window):
    """Gives a window the focus as a pager would."""
    window._ask_window_manager("_NET_ACTIVE_WINDOW", [SOURCE_PAGER, X.CurrentTime, 0, 0, 0])


def shell_binary_of(shell):
    return os.readlink(f"/proc/{shell.pid}/exe")


def hidden(shell, role):
    window = shell.window(role)
    return window is not None and not window.viewable()


def test_menu_entries_and_icon(shell, tray_of, shell_env):
    tray = tray_of(shell)
    entries = tray.entries()
    assert [(entry.kind, entry.label) for entry in entries] == MENU
    assert not any(entry.checked for entry in entries), "mini-player hidden, no autostart entry"
    assert all(entry.properties.get("enabled", True) for entry in entries)
    assert not any("shortcut" in entry.properties or "icon-name" in entry.properties for entry in entries)
    assert tray.property("Status") == "Active"

    # The icon is the window icon, written as a PNG into a private directory
    # of the runtime directory.
    icon = Path(tray.property("IconName"))
    assert icon.parent.parent == Path(shell_env["XDG_RUNTIME_DIR"])
    assert stat.S_IMODE(icon.parent.stat().st_mode) == 0o700
    image = GdkPixbuf.Pixbuf.new_from_file(str(icon))
    assert (image.get_width(), image.get_height(), image.get_has_alpha()) == (32, 32, True)
    assert image.get_pixels() == WINDOW_ICON.read_bytes()

    shell.wait_handoff()
    tray.click(QUIT)
    assert shell.wait_exit() == 0
    assert not icon.parent.exists(), "the icon's directory goes away with the shell"


@pytest.mark.parametrize("shown", [["main", "mini-player"], []], ids=["windows shown", "all hidden"])
def test_quit_ends_with_status_zero_after_the_exit_hooks(shell, tray_of, shell_env, shown):
    tray = tray_of(shell)
    shell.wait_handoff()
    if "mini-player" in shown:
        tray.click(MINI_PLAYER)
        shell.wait_visible("mini-player")
    else:
        shell.window("main").close()
        waiting.wait_until(lambda: hidden(shell, "main"), waiting.CHANGE, "main to be hidden")
    state_file = Path(shell_env["XDG_CONFIG_HOME"]) / "ru.nelvmusic.desktop" / ".window-state.json"
    assert not state_file.exists()

    tray.click(QUIT)
    assert shell.wait_exit() == 0
    assert state_file.is_file(), "the window-state service wrote its file on the way out"
    assert shell.stderr() == ""


def test_mini_player_item_shows_and_hides_it_without_focus(shell, tray_of):
    tray = tray_of(shell)
    shell.wait_handoff()

    tray.click(MINI_PLAYER)
    mini = shell.wait_visible("mini-player")
    tray.wait_checked(MINI_PLAYER, True)
    assert {"ABOVE", "SKIP_TASKBAR"} <= mini.states()
    assert shell.focused("main"), "the mini-player does not take the focus"

    tray.click(MINI_PLAYER)
    waiting.wait_until(lambda: hidden(shell, "mini-player"), waiting.CHANGE, "the mini-player to be hidden")
    tray.wait_checked(MINI_PLAYER, False)

    # Closing it through its window clears the item; the item shows it again.
    tray.click(MINI_PLAYER)
    mini = shell.wait_visible("mini-player")
    tray.wait_checked(MINI_PLAYER, True)
    mini.close()
    waiting.wait_until(lambda: hidden(shell, "mini-player"), waiting.CHANGE, "the mini-player to be hidden")
    tray.wait_checked(MINI_PLAYER, False)
    tray.click(MINI_PLAYER)
    shell.wait_visible("mini-player")
    tray.wait_checked(MINI_PLAYER, True)
    assert shell.running()


def test_mini_player_shown_before_the_site_has_loaded_loads_its_page(launch, tray_of, site):
    site.configure("/", hold=True)
    shell = launch()
    tray = tray_of(shell)
    site.wait_events("request", "/")
    tray.click(MINI_PLAYER)
    shell.wait_visible("mini-player")
    site.wait_events("load", "/desktop/mini-player")
    assert not site.events("load", "/"), "the site is still held back in main"
    site.release()
    shell.wait_handoff()


def test_show_item_shows_and_focuses_main(shell, tray_of):
    tray = tray_of(shell)
    main = shell.wait_handoff()

    main.close()
    waiting.wait_until(lambda: hidden(shell, "main"), waiting.CHANGE, "main to be hidden")
    tray.click(SHOW)
    shell.wait_visible("main")
    waiting.wait_until(lambda: shell.focused("main"), waiting.CHANGE, "main to take the focus")

    # Visible but not focused: it gets the focus.
    tray.click(MINI_PLAYER)
    mini = shell.wait_visible("mini-player")
    activate(mini)
    waiting.wait_until(lambda: shell.focused("mini-player"), waiting.CHANGE, "the mini-player to take the focus")
    tray.click(SHOW)
    waiting.wait_until(lambda: shell.focused("main"), waiting.CHANGE, "main to take the focus")


def test_playback_items_drive_the_page_while_main_is_hidden(shell, tray_of, site):
    tray = tray_of(shell)
    main = shell.wait_handoff()
    main.close()
    waiting.wait_until(lambda: hidden(shell, "main"), waiting.CHANGE, "main to be hidden")

    for label in (PLAY_PAUSE, NEXT, PREV, PLAY_PAUSE):
        tray.click(label)
    calls = site.wait_events("bridge", "/", count=4)
    # Reports may reach the server out of order; the page stamps when each call ran.
    ran = [call["method"] for call in sorted(calls, key=lambda call: call["preciseAt"])]
    assert ran == ["togglePlay", "next", "prev", "togglePlay"]
    assert hidden(shell, "main"), "driving the page does not show main"
    assert site.events("bridge", "/desktop/mini-player") == []


@pytest.mark.parametrize("entry_at_start", [False, True], ids=["no entry", "entry present"])
def test_autostart_item_follows_and_toggles_the_entry(launch, tray_of, autostart_entry, entry_at_start):
    if entry_at_start:
        autostart_entry.parent.mkdir(parents=True)
        autostart_entry.write_text("[Desktop Entry]\nType=Application\nName=NelvMusic\nExec=/bin/true\n")
    shell = launch()
    tray = tray_of(shell)
    assert tray.entry(AUTOSTART).checked == entry_at_start

    tray.click(AUTOSTART)
    tray.wait_checked(AUTOSTART, not entry_at_start)
    assert autostart_entry.exists() == (not entry_at_start)

    tray.click(AUTOSTART)
    tray.wait_checked(AUTOSTART, entry_at_start)
    assert autostart_entry.exists() == entry_at_start
    if entry_at_start:
        assert f"Exec={shell_binary_of(shell)} " in autostart_entry.read_text()


def test_autostart_item_is_left_alone_when_the_entry_cannot_be_written(launch, tray_of, autostart_entry):
    # A file where the autostart directory should be: no entry can be written
    # there, whoever runs the tests (a read-only directory stops no root).
    autostart_entry.parent.parent.mkdir(parents=True, exist_ok=True)
    autostart_entry.parent.write_text("not a directory\n")
    shell = launch()
    tray = tray_of(shell)
    assert not tray.entry(AUTOSTART).checked

    tray.click(AUTOSTART)
    # The menu handles one activation after the other: once the mini-player
    # item has reacted, the autostart click has been handled too.
    tray.click(MINI_PLAYER)
    tray.wait_checked(MINI_PLAYER, True)
    assert not tray.entry(AUTOSTART).checked
    assert autostart_entry.parent.read_text() == "not a directory\n"
    assert shell.running() and shell.stderr() == ""


def test_without_an_appindicator_library_setup_fails(shell_env, windows, tmp_path, site):
    """Both AppIndicator libraries are hidden from the shell in a mount namespace of its own."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        pytest.skip("hiding the system's libraries needs root and unshare")
    from conftest import BINARY

    libraries = set()
    for name in ("libayatana-appindicator3.so.1", "libappindicator3.so.1"):
        listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout
        libraries |= {os.path.realpath(line.split(" => ")[1]) for line in listing.splitlines() if f"\t{name} " in line}
    assert libraries, "no AppIndicator library is installed to hide"
    hide = " && ".join(f"mount --bind /dev/null '{library}'" for library in sorted(libraries))
    wrapper = tmp_path / "without-appindicator"
    wrapper.write_text(f"#!/bin/sh\nset -e\n{hide}\nexec '{BINARY}' \"$@\"\n")
    wrapper.chmod(0o755)
    workdir = tmp_path / "shell"
    workdir.mkdir()
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip(f"no mount namespace here: {probe.stderr.decode().strip()}")

    shell = Shell("unshare", shell_env, workdir, windows, ["--mount", str(wrapper)])
    try:
        assert shell.wait_exit() == 101
        assert shell.stderr().startswith("Failed to setup app: ")
        assert "AppIndicator" in shell.stderr()
        assert shell.stderr().count("\n") == 1
    finally:
        shell.kill()
