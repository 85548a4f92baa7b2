"""The shell core as a user meets it: the splash, the handoff to the main window,
closing to the tray, the desktop flag, and how the process ends."""

import re
import signal

import pytest

from harness import processes, waiting

TITLE = "NelvMusic"
MINI_TITLE = "NelvMusic — мини-плеер"
SPLASH_SIZE = (220, 220)
MAIN_SIZE = (1280, 800)
MAIN_MINIMUM = (960, 600)
MINI_PATH = "/desktop/mini-player"
FLAG_TRUE = {"type": "boolean", "value": True}
FLAG_ABSENT = {"type": "undefined", "value": None}

# The splash page: background oklch(0.085 0.006 75), about sRGB (3, 2, 1); the
# logo's tile and mark colours; and where the 72 x 72 logo lies, with a margin.
SPLASH_BACKGROUND_MAX = 10
LOGO_TILE = (17, 17, 16)
LOGO_MARK = (245, 242, 235)
LOGO_AREA = (slice(40, 140), slice(64, 156))  # rows, columns

# A line of GLib's log format, e.g. "(nelv:42): Gtk-WARNING **: 12:00:00.000: ...".
GLIB_LOG_LINE = re.compile(r"\*\*|-(WARNING|CRITICAL|ERROR|Message|INFO|DEBUG)\b")


def near(colour, target, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def shows_splash_page(splash):
    """The embedded splash page is painted: dark background, the logo's tile and mark."""
    rows = splash.pixels(0, 0, *SPLASH_SIZE)
    logo = [pixel for row in rows[LOGO_AREA[0]] for pixel in row[LOGO_AREA[1]]]
    return (
        max(rows[2][2]) <= SPLASH_BACKGROUND_MAX
        and any(near(pixel, LOGO_TILE, 6) for pixel in logo)
        and any(near(pixel, LOGO_MARK, 12) for pixel in logo)
    )


def test_cold_start_shows_only_the_splash_until_the_site_has_loaded(launch, site, x_session):
    site.configure("/", hold=True)  # the site answers only when we say so
    shell = launch()

    splash = shell.wait_visible("splash")
    site.wait_events("request", "/")
    assert splash.title() == TITLE
    assert splash.size() == SPLASH_SIZE
    x, y, width, height = x_session.work_area()
    assert splash.position() == (x + (width - 220) // 2, y + (height - 220) // 2), "centred in the work area"
    assert splash.frame_extents() == (0, 0, 0, 0), "no title bar or border"
    assert {"ABOVE", "SKIP_TASKBAR"} <= splash.states()
    assert splash.size_limits() == (SPLASH_SIZE, SPLASH_SIZE), "not resizable"
    assert (32, 32) in splash.icon_sizes()
    waiting.wait_until(lambda: shows_splash_page(splash), waiting.LOAD, "the splash page to be painted", interval=0.1)

    # main waits for its page; the hidden mini-player waits for main's.
    main, mini = shell.window("main"), shell.window("mini-player")
    assert main is not None and not main.viewable()
    assert mini is not None and not mini.viewable()
    assert mini.title() == MINI_TITLE
    assert mini.motif_decorations() == 0, "mini-player undecorated"
    assert not site.events("request", MINI_PATH), "the mini-player's page does not compete with the site's"

    site.release()
    shell.wait_handoff()
    assert not splash.exists(), "the splash window is destroyed, not just hidden"
    site.wait_events("load", MINI_PATH)
    assert not shell.window("mini-player").viewable()


def web_processes(shell):
    found = []
    for pid in processes.descendants(shell.pid):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                if comm.read().strip() == "WebKitWebProces":
                    found.append(pid)
        except OSError:
            pass  # ended meanwhile
    return found


def test_the_hidden_mini_player_runs_in_mains_web_process(shell, site):
    # The engine pings a web process none of whose pages is visible, now and
    # then, to see that it answers: a hidden mini-player in a process of its
    # own would wake an idle shell. The splash's process ends with its window.
    shell.wait_handoff()
    site.wait_events("load", MINI_PATH)

    waiting.wait_until(lambda: len(web_processes(shell)) == 1, waiting.CHANGE,
                       "main and the mini-player to be in one web process")


def test_main_window_parameters_and_minimum_size(shell):
    main = shell.wait_handoff()
    assert main.title() == TITLE
    # The desktop entry's name, whatever the executable is called (here "nelv").
    assert main.wm_class() == ("nelvmusic", "NelvMusic")
    assert main.size() == MAIN_SIZE
    assert main.frame_extents()[2] > 0, "main has a title bar"
    assert not {"ABOVE", "SKIP_TASKBAR"} & main.states()
    assert (32, 32) in main.icon_sizes()
    assert main.size_limits() == (MAIN_MINIMUM, None)

    # The user drags main smaller than allowed: it stops at its minimum.
    main.request_size(500, 300)
    size = waiting.wait_until(lambda: (now := main.size()) != MAIN_SIZE and now, waiting.CHANGE, "main to resize")
    assert size == MAIN_MINIMUM


def test_closing_main_hides_it_and_a_reload_shows_and_focuses_it_again(shell, site):
    main = shell.wait_handoff()
    site.wait_events("load", "/")

    main.close()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide on a close request")
    assert main.exists() and shell.running(), "closing main only hides it"

    site.command("reload")
    assert shell.wait_handoff().xid == main.xid
    second_load = site.wait_events("load", "/", count=2)[1]
    assert second_load["flag"] == FLAG_TRUE, "the desktop flag is set again in the new document"


@pytest.mark.parametrize("failure", ["unreachable", "server error"])
def test_a_site_that_fails_to_load_still_ends_the_splash(launch, site, failure):
    if failure == "unreachable":
        site.stop()  # the port is closed: connections are refused
    else:
        site.configure("/", status=500)
    shell = launch()
    main = shell.wait_handoff()
    assert main.size() == MAIN_SIZE


def test_desktop_flag_is_set_before_the_first_script_of_main_only(launch, site):
    site.configure("/", frame=True)  # the player embeds a same-origin frame
    shell = launch()
    shell.wait_handoff()

    [main_load] = site.wait_events("load", "/")
    assert main_load["top"] and main_load["flag"] == FLAG_TRUE
    [frame_load] = site.wait_events("load", "/frame")
    assert not frame_load["top"] and frame_load["flag"] == FLAG_ABSENT, "main frame only"
    [mini_load] = site.wait_events("load", MINI_PATH)
    assert mini_load["flag"] == FLAG_ABSENT


def test_without_a_display_it_exits_101_with_its_message_only(launch, shell_env):
    shell = launch(env={name: value for name, value in shell_env.items() if name != "DISPLAY"})
    assert shell.wait_exit() == 101
    assert shell.stdout() == ""
    message = shell.stderr()
    assert message.strip(), "a message on standard error"
    assert not GLIB_LOG_LINE.search(message), f"only the shell's own message: {message!r}"


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=lambda s: s.name)
def test_a_signal_ends_the_shell_with_status_0_and_a_normal_run_prints_nothing(shell, signum):
    shell.wait_handoff()
    shell.signal(signum)
    assert shell.wait_exit() == 0
    assert (shell.stdout(), shell.stderr()) == ("", "")
