"""The shell on scaled screens of a Wayland session. Where the monitor's scale is
above 1 it runs natively: its pages are drawn at the screen's scale (the page
reports window.devicePixelRatio 2) rather than drawn at 1 on XWayland and
scaled up, blurred, by the compositor. Where KWin lets X11 programs scale
themselves ("Legacy applications (X11): Apply scaling themselves") XWayland
stays and GTK draws at the scale; at scale 1 XWayland stays as before (the
other Wayland tests); GDK_BACKEND set by the user wins."""

import contextlib
import socket
import subprocess
from pathlib import Path

import pytest

from conftest import running, shell_starter, wayland_program_env
from harness import environment, waiting
from harness.kwin_session import KWinSession
from harness.xwindows import Windows
from test_wayland_windows import NOT_ABOVE

# How long the shell's probe of the compositor waits for its answers (the
# probe's own limit in platform/wayland_outputs.cpp).
PROBE_ANSWER_LIMIT = 1.5
MAIN_SIZE = (1280, 800)  # main's first size, in GTK's pixels


@pytest.fixture(scope="module")
def scaled_kwin(session_dir):
    """KWin on an output scaled by 2, scaling X11 windows up as it does by default."""
    with running(KWinSession(session_dir / "kwin-scale-2", environment.base_env(), scale=2)) as session:
        yield session


@pytest.fixture(scope="module")
def self_scaling_kwin(session_dir):
    """KWin on an output scaled by 2 that lets X11 programs draw at 2 themselves."""
    with running(KWinSession(session_dir / "kwin-x11-scale-2", environment.base_env(), scale=2,
                             x11_self_scale=2)) as session:
        yield session


@pytest.fixture
def scaled_gnome(gnome_session):
    """The GNOME session with its monitor scaled by 2 for one test."""
    gnome_session.set_scale(2)
    yield gnome_session
    gnome_session.set_scale(1)


@pytest.fixture
def start_in(request, site, tmp_path):
    """start_in(session, kwinrc=None, **env): starts the shell in that Wayland session, with these
    variables added and, if given, the user's kwinrc; gives the shell and its environment."""
    with contextlib.ExitStack() as stack:
        starts = []

        def start(session, kwinrc=None, **extra):
            place = tmp_path / f"start-{len(starts)}"
            starts.append(place)
            env = wayland_program_env(session, place)
            env.update(extra)
            if kwinrc is not None:
                (Path(env["XDG_CONFIG_HOME"]) / "kwinrc").write_text(kwinrc)
            launch = stack.enter_context(shell_starter(request, env, Windows(session), place))
            return launch()

        yield start


def page_ratio(site):
    [load] = site.wait_events("load", "/")
    return load["devicePixelRatio"]


@pytest.mark.parametrize("desktop", ["kwin", "gnome"])
def test_on_a_screen_scaled_by_two_the_page_is_drawn_at_two_natively(desktop, request, start_in, site):
    session = request.getfixturevalue("scaled_kwin" if desktop == "kwin" else "scaled_gnome")
    shell = start_in(session)
    assert page_ratio(site) == 2
    assert shell.window("main") is None, "main is no window of XWayland's"
    # The mini-player cannot keep itself above there; the user is told how the desktop can.
    waiting.wait_until(lambda: NOT_ABOVE in shell.stderr(), waiting.CHANGE, "the note on keeping above")
    assert shell.stderr().count(NOT_ABOVE) == 1 and "Alt+Space" in shell.stderr(), shell.stderr()
    assert shell.running()


def test_gdk_backend_set_by_the_user_wins_on_a_scaled_screen(scaled_kwin, start_in, site):
    shell = start_in(scaled_kwin, GDK_BACKEND="x11")
    assert page_ratio(site) == 1, "drawn at 1 on XWayland, for KWin to scale up"
    waiting.wait_until(lambda: shell.window("main"), waiting.START, "main on XWayland")
    assert NOT_ABOVE not in shell.stderr()


def test_where_kwin_lets_x11_programs_scale_xwayland_stays_and_gtk_draws_at_the_scale(
        self_scaling_kwin, start_in, site):
    shell = start_in(self_scaling_kwin, kwinrc="[Compositing]\nBackend=OpenGL\n\n[Xwayland]\nScale=2\n")
    assert page_ratio(site) == 2
    main = waiting.wait_until(lambda: shell.window("main"), waiting.START, "main on XWayland")
    assert NOT_ABOVE not in shell.stderr()
    # XWayland's pixels are the output's own, and GTK counts two of them to each of its own.
    assert main.size() == (MAIN_SIZE[0] * 2, MAIN_SIZE[1] * 2)


def sharpness(width, height, pixels):
    """The mean square of the steps between neighbouring pixels in a row. Scaling a picture up
    spreads each edge's step over several smaller ones: the steps add up to the same, their
    squares to much less."""
    grey = pixels[1::4]  # the green channel stands for the brightness
    total = sum((a - b) ** 2 for row in range(height)
                for a, b in zip(grey[row * width:(row + 1) * width - 1], grey[row * width + 1:(row + 1) * width]))
    return total / (height * (width - 1))


def settled_screenshot(session, path):
    """The workspace once the page has painted and stands still, saved as a PNG for a person to look at."""
    last = [None]

    def still():
        shot = session.screenshot()
        same = shot == last[0] and sharpness(*shot) > 1
        last[0] = shot
        return shot if same else None

    width, height, pixels = waiting.wait_until(still, waiting.LOAD, "the screen to show the page, still",
                                               interval=0.5)
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", str(path)], input=pixels,
                   check=True, timeout=waiting.CHANGE * waiting.SCALE)
    return sharpness(width, height, pixels)


def test_main_natively_on_a_scaled_screen_is_sharper_than_on_xwayland_scaled_up(scaled_kwin, start_in, site,
                                                                               tmp_path):
    native = start_in(scaled_kwin)
    site.wait_events("load", "/")
    native_sharpness = settled_screenshot(scaled_kwin, tmp_path / "main-scale-2-native.png")
    native.kill()
    site.state.reset()

    start_in(scaled_kwin, GDK_BACKEND="x11")
    site.wait_events("load", "/")
    xwayland_sharpness = settled_screenshot(scaled_kwin, tmp_path / "main-scale-2-xwayland.png")
    print(f"sharpness: native {native_sharpness:.2f}, XWayland {xwayland_sharpness:.2f}; screenshots in {tmp_path}")
    assert native_sharpness > 1.5 * xwayland_sharpness


def test_a_compositor_that_never_answers_holds_the_start_up_for_no_longer_than_a_moment(launch, shell_env, tmp_path):
    """A socket that takes the connection and says nothing stands for a hung compositor: the shell's
    probe asks it, hears nothing, hangs up by itself within its own limit, and the shell opens its
    first window on the X server, as on unscaled screens. (The web engine's processes, which look
    for the compositor too, connect later and are not the shell's to bound.)"""
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    silent.bind(str(tmp_path / "wayland-silent"))
    silent.listen(4)
    silent.settimeout(waiting.START * waiting.SCALE)
    try:
        shell = launch(env=dict(shell_env, WAYLAND_DISPLAY=str(tmp_path / "wayland-silent")))
        probe, _ = silent.accept()
        with probe:
            # Twice its limit: the probe's own give-up, not the wait of a test, ends the connection.
            probe.settimeout(2 * PROBE_ANSWER_LIMIT * waiting.SCALE)
            asked = b""
            try:
                while chunk := probe.recv(4096):
                    asked += chunk
            except TimeoutError:
                pytest.fail(f"the probe still waits {2 * PROBE_ANSWER_LIMIT} s after it connected")
            assert asked, "the probe hung up without asking the compositor anything"
        # The probe decides how GTK opens the display: no window comes before it ends.
        assert shell.window("splash") is None, "the splash showed before the probe gave up"
        shell.wait_visible("splash", timeout=waiting.START)
        assert shell.running()
    finally:
        silent.close()
