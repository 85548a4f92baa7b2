"""Light or dark as the desktop is: the real xdg-desktop-portal with its GTK
backend publishes GNOME's color-scheme, and the pages of main and the
mini-player see it as `prefers-color-scheme` from their first load and
follow its changes without loading again; where the desktop tells no
preference, or no portal answers, GTK's own setting stands. The splash stays
dark whatever the desktop prefers. Screenshots of main in both schemes go to
the test's directory (and NELV_SCREENSHOT_DIR when set)."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import environment, waiting
from harness.appearance_portal import AppearancePortal
from test_engine_death import MINI_PATH
from test_first_frames import capture_splash

PAGES = ("/", MINI_PATH)
GTK_SETTINGS = "[Settings]\ngtk-application-prefer-dark-theme={}\n"


@pytest.fixture
def desktop(tmp_path, x_session):
    portal = AppearancePortal(tmp_path / "desktop", x_session.display_name)
    portal.start_bus()
    yield portal
    portal.stop()


@pytest.fixture
def start_shell(launch, site, desktop, x_session, tmp_path):
    """Starts the shell on the desktop's bus, with GTK's own dark preference
    as given (settings.ini), the site following the scheme in its look."""
    for path in PAGES:
        site.configure(path, light_scheme=True)

    def start(gtk_prefers_dark=False, args=()):
        env = environment.program_env(x_session.display_name, desktop.address, tmp_path / "home",
                                      tmp_path / "runtime")
        settings = Path(env["XDG_CONFIG_HOME"]) / "gtk-3.0" / "settings.ini"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(GTK_SETTINGS.format(str(gtk_prefers_dark).lower()))
        return launch(env=env, args=args)

    return start


def first_look(site):
    """Whether each page was dark when it loaded, once both have."""
    return {path: site.wait_events("load", path)[0]["dark"] for path in PAGES}


def wait_scheme(site, dark, paths=PAGES):
    """Waits until the pages report the scheme changing to dark (or not)."""
    def followed(path):
        changes = site.events("color_scheme", path)
        return bool(changes) and changes[-1]["dark"] == dark

    for path in paths:
        waiting.wait_until(lambda: followed(path), waiting.CHANGE,
                           f"the page {path} to turn {'dark' if dark else 'light'}")


def background(window):
    """The page's background near main's top-left corner."""
    return window.pixels(4, 4, 1, 1)[0][0]


def is_dark(colour):
    return max(colour) < 60


def save_screenshot(x_session, tmp_path, name):
    shot = tmp_path / f"{name}.png"
    subprocess.run(["import", "-display", x_session.display_name, "-window", "root", str(shot)], check=True,
                   timeout=waiting.CHANGE * waiting.SCALE)
    if os.environ.get("NELV_SCREENSHOT_DIR"):
        shutil.copy(shot, Path(os.environ["NELV_SCREENSHOT_DIR"]) / shot.name)


def test_pages_follow_the_desktop_from_their_first_load_and_through_its_changes(
        start_shell, desktop, site, x_session, tmp_path):
    desktop.start_portal("prefer-dark")
    shell = start_shell()
    main = shell.wait_handoff()
    assert first_look(site) == {path: True for path in PAGES}
    waiting.wait_until(lambda: is_dark(background(main)), waiting.CHANGE, "main's page painted dark")
    # The engine passes a change on to a page whose window is on the screen
    # (a hidden one catches up when it is shown): the mini-player is shown,
    # through a second start handing the request to the first.
    start_shell(args=("--show-mini-player",)).wait_exit()
    shell.wait_visible("mini-player")
    save_screenshot(x_session, tmp_path, "color-scheme-dark")

    # "default" is GNOME's no preference: GTK's own setting (light here) is back.
    for scheme, dark in (("prefer-light", False), ("prefer-dark", True), ("default", False)):
        desktop.choose(scheme)
        wait_scheme(site, dark)
        waiting.wait_until(lambda: is_dark(background(main)) == dark, waiting.CHANGE,
                           f"main's page painted {'dark' if dark else 'light'} for {scheme}")
        if scheme == "prefer-light":
            save_screenshot(x_session, tmp_path, "color-scheme-light")
    # A change while main is hidden (in the tray) reaches its page when it is shown again.
    start_shell(args=("--toggle-window",)).wait_exit()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    desktop.choose("prefer-dark")
    wait_scheme(site, True, paths=(MINI_PATH,))
    start_shell(args=("--toggle-window",)).wait_exit()
    wait_scheme(site, True)
    # Followed in place: neither page loaded again.
    assert {path: len(site.events("load", path)) for path in PAGES} == {path: 1 for path in PAGES}


@pytest.mark.parametrize("portal_scheme, gtk_prefers_dark, pages_dark", [
    (None, True, True),
    ("default", True, True),
    ("prefer-light", True, False),
    ("prefer-dark", False, True),
], ids=["no portal: GTK's dark stands", "no preference: GTK's dark stands", "light over GTK's dark",
        "dark over GTK's light"])
def test_the_desktops_choice_wins_where_it_made_one_and_the_splash_stays_dark(
        start_shell, desktop, site, portal_scheme, gtk_prefers_dark, pages_dark):
    if portal_scheme:
        desktop.start_portal(portal_scheme)
    shell = start_shell(gtk_prefers_dark)
    frames = capture_splash(shell)
    assert frames and all(is_dark(corner) for corners in frames for corner in corners), frames[-1:]
    shell.wait_handoff()
    assert first_look(site) == {path: pages_dark for path in PAGES}
