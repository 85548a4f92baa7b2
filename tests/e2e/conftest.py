"""Fixtures of the end-to-end suite.

The suite runs in a network namespace of its own when it may (as root), so
its fixed loopback ports never meet another run's. Per session: Xvfb on a
free display with openbox and two docks, a private session bus with a
StatusNotifierWatcher stand-in, and the stand-in site on
127.0.0.1:$NELV_SITE_PORT (47811 by default, the origin the test build of the
shell has built in). Per test: a throw-away HOME and XDG_CONFIG_HOME, and
shells started from $NELV_BINARY that are killed with everything they spawned
when the test ends.
"""

import contextlib
import os
from pathlib import Path

import pytest

from harness import environment, network, waiting
from harness.bus import SessionBus
from harness.gnome_session import GnomeSession
from harness.kwin_session import KWinSession
from harness.shell import Shell
from harness.site import Site
from harness.status_notifier import StatusNotifierWatcher
from harness.update_server import shared_update_server
from harness.xsession import XSession
from harness.xwindows import Windows
from tray_helpers import wait_tray_item
from update_dialogs import Dialogs, shared_accessibility_bus

REPO = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("NELV_BINARY", REPO / "build" / "src" / "nelv"))
SITE_PORT = int(os.environ.get("NELV_SITE_PORT", "47811"))
ISOLATED = pytest.StashKey[bool]()


def pytest_configure(config):
    # Before any thread or server exists: a namespace change applies to the
    # calling thread and to what it starts afterwards.
    config.stash[ISOLATED] = network.isolate()


def pytest_report_header(config):
    if config.stash[ISOLATED]:
        return "network: a namespace of its own, loopback only"
    return "network: the machine's (no namespace of its own allowed)"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


@pytest.fixture(scope="session")
def session_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("session")


@pytest.fixture(scope="session")
def x_session(session_dir):
    session = XSession(session_dir, environment.base_env())
    try:
        session.start()
        yield session
    finally:
        session.stop()


@pytest.fixture(scope="session")
def session_bus(session_dir):
    bus = SessionBus(session_dir, environment.base_env())
    try:
        bus.start()
        yield bus
    finally:
        bus.stop()


@pytest.fixture(scope="session")
def status_notifier_watcher(session_bus):
    watcher = StatusNotifierWatcher(session_bus.address)
    watcher.start()
    yield watcher
    watcher.stop()


@pytest.fixture(scope="session")
def site_server():
    site = Site(SITE_PORT)
    try:
        site.start()
    except OSError as error:
        pytest.fail(f"cannot serve the stand-in site on {site.origin}: {error} (is another one running?)")
    yield site
    site.stop()


@pytest.fixture
def site(site_server):
    """The stand-in site, running, with no events, knobs or commands from earlier tests."""
    site_server.ensure_running()
    site_server.state.reset()
    yield site_server
    site_server.state.reset()  # lets any page load still held go
    site_server.ensure_running()


@pytest.fixture
def windows(x_session):
    return Windows(x_session)


@pytest.fixture
def shell_env(tmp_path, x_session, session_bus, status_notifier_watcher):
    return environment.program_env(x_session.display_name, session_bus.address, tmp_path / "home",
                                   tmp_path / "runtime")


@contextlib.contextmanager
def shell_starter(request, default_env, windows, tmp_path):
    """Starts shells with default_env and kills them when the test ends, showing
    their output (and, for one that hangs or crashed, its threads) when it failed."""
    if not BINARY.is_file():
        pytest.fail(f"no shell binary at {BINARY}: build it first or set NELV_BINARY")
    started = []

    def start(env=None, args=(), binary=BINARY):
        workdir = tmp_path / f"shell-{len(started)}"
        workdir.mkdir()
        shell = Shell(binary, default_env if env is None else env, workdir, windows, args)
        started.append(shell)
        return shell

    yield start
    call = getattr(request.node, "report_call", None)
    failed = call is not None and call.failed
    # A shell that still runs when its test failed may be the one that hung.
    stacks = {shell.pid: shell.backtrace() for shell in started if failed and shell.running()}
    for shell in started:
        shell.kill()
    if failed:
        for shell in started:
            crashed = (shell.proc.returncode or 0) < 0 and shell.pid not in stacks
            stack = stacks.get(shell.pid) or (shell.backtrace() if crashed else "")
            print(f"--- shell {shell.pid}: exit {shell.proc.returncode}\n"
                  f"stdout:\n{shell.stdout()}\nstderr:\n{shell.stderr()}"
                  + (f"\nthreads:\n{stack}" if stack else ""))


@pytest.fixture
def launch(request, shell_env, site, windows, tmp_path):
    """Starts the shell: launch(env=None, args=(), binary=BINARY); env replaces the default one whole."""
    with shell_starter(request, shell_env, windows, tmp_path) as start:
        yield start


@contextlib.contextmanager
def running(session):
    try:
        session.start()
        yield session
    finally:
        session.stop()


def wayland_program_env(session, tmp_path):
    """The environment of a program of the Wayland session's user. The shell
    picks XWayland by itself there, so the window helpers read its windows as
    X11 clients; GDK_BACKEND=wayland opts out."""
    env = environment.program_env(session.display_name, session.bus_address, tmp_path / "home",
                                  tmp_path / "runtime")
    env.update(WAYLAND_DISPLAY=session.wayland_display, XDG_SESSION_TYPE="wayland",
               XDG_CURRENT_DESKTOP=session.desktop)
    if session.xauthority:
        env["XAUTHORITY"] = session.xauthority
    return env


@pytest.fixture(scope="session")
def kwin_session(session_dir):
    """KDE Plasma's compositor with XWayland, its shortcut registry and the desktop portal."""
    with running(KWinSession(session_dir / "kwin", environment.base_env())) as session:
        yield session


@pytest.fixture
def kwin_env(kwin_session, tmp_path):
    return wayland_program_env(kwin_session, tmp_path)


@pytest.fixture
def kwin_launch(request, kwin_session, kwin_env, site, tmp_path):
    """Starts the shell in the KWin session: kwin_launch(env=None, args=()); env replaces kwin_env whole."""
    with shell_starter(request, kwin_env, Windows(kwin_session), tmp_path) as start:
        yield start
    # The next test starts with no session of the shell left in KDE's registry.
    waiting.wait_until(lambda: not kwin_session.component_active("nelvmusic"), waiting.CHANGE,
                       "KDE to let the ended shells' shortcuts go")


@pytest.fixture(scope="session")
def gnome_session(session_dir):
    """GNOME's compositor (mutter) with XWayland and the desktop portal with GNOME 43's backends."""
    with running(GnomeSession(session_dir / "gnome", environment.base_env())) as session:
        yield session


@pytest.fixture
def gnome_env(gnome_session, tmp_path):
    return wayland_program_env(gnome_session, tmp_path)


@pytest.fixture
def gnome_launch(request, gnome_session, gnome_env, site, tmp_path):
    """Starts the shell in the GNOME session: gnome_launch(env=None, args=()); env replaces gnome_env whole."""
    with shell_starter(request, gnome_env, Windows(gnome_session), tmp_path) as start:
        yield start


@pytest.fixture
def shell(launch):
    return launch()


@pytest.fixture
def start_program(launch):
    """Starts a copy of the shell as its own program: start_program(binary, env, args)."""
    return lambda binary, env, args: launch(env=env, args=args, binary=binary)


@pytest.fixture
def tray_of(status_notifier_watcher, session_bus):
    opened = []

    def find(shell):
        item = wait_tray_item(status_notifier_watcher, session_bus.address, shell)
        opened.append(item)
        return item

    yield find
    for item in opened:
        item.close()


@pytest.fixture
def accessibility(x_session, session_bus, tmp_path_factory):
    return shared_accessibility_bus(tmp_path_factory.getbasetemp() / "a11y",
                                    dict(x_session.env, DBUS_SESSION_BUS_ADDRESS=session_bus.address))


@pytest.fixture
def channel(tmp_path_factory):
    """The update channel, running, answering 204 and serving nothing; the same again afterwards."""
    server = shared_update_server(tmp_path_factory.getbasetemp() / "update-channel")
    if not server.running:
        server.start()
    server.reset()
    yield server
    if not server.running:
        server.start()
    server.reset()


@pytest.fixture
def dialogs(x_session, accessibility):
    return Dialogs(x_session)


@pytest.fixture
def update_env(shell_env, channel, accessibility, tmp_path):
    """The shell's environment with the accessibility bridge on, the test CA trusted and
    temporary and cache directories of the test's own."""
    env = {name: value for name, value in shell_env.items() if name != "NO_AT_BRIDGE"}
    env["SSL_CERT_FILE"] = str(channel.ca_file)
    env["TMPDIR"] = str(tmp_path / "tmp")
    Path(env["TMPDIR"]).mkdir()
    Path(env["XDG_CACHE_HOME"]).mkdir(parents=True)
    return env

