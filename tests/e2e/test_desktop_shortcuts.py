"""The system-wide shortcuts in a Wayland session, where no client may grab keys:
under KDE Plasma (kwin_wayland with its shortcut registry and the desktop portal)
the shell hands them to the desktop, which lists them and carries them out; where
no portal takes them the shell says so once and keeps its X11 grabs."""

import contextlib
import functools
import time

import pytest
from gi.repository import GLib

from harness import bus, environment, processes, waiting
from harness.kwin_session import PORTAL, service_executable
from harness.shortcuts_backend import DESKTOP, PORTAL_FILE, ShortcutsBackend

COMPONENT = "nelvmusic"
CTRL, ALT = 0x04000000, 0x08000000
# id: (description, Qt key code of the preferred trigger, the bridge method it calls)
SHORTCUTS = {
    "play-pause": ("Play/Pause", 0x01000080, "togglePlay"),  # Qt::Key_MediaPlay
    "next": ("Следующий трек", 0x01000083, "next"),  # Qt::Key_MediaNext
    "previous": ("Предыдущий трек", 0x01000082, "prev"),  # Qt::Key_MediaPrevious
    "toggle-window": ("Показать/скрыть NelvMusic", CTRL | ALT | 0x56, None),  # Ctrl+Alt+V
}


def registered(kwin_session):
    """The shell's shortcuts as KDE's registry holds them, once a running shell holds all four."""
    if not kwin_session.component_active(COMPONENT):
        return None
    held = kwin_session.component_shortcuts(COMPONENT)
    return held if len(held) == len(SHORTCUTS) else None


def ready(shell, kwin_session, site):
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    waiting.wait_until(lambda: registered(kwin_session), waiting.START, "the shortcuts in KDE's registry")
    return main


def bridge_calls(site):
    return [event["method"] for event in sorted(site.events("bridge"), key=lambda event: event["preciseAt"])]


class PortalClient:
    """Another program with a shortcut session of the same token and ids: KDE then
    holds two sessions for one component and the portal sends every activation
    of each to every client."""

    def __init__(self, address):
        self._connection = bus.connect(address)
        sender = self._connection.get_unique_name()[1:].replace(".", "_")
        token = "other_1"
        path = f"/org/freedesktop/portal/desktop/request/{sender}/{token}"
        answers = []
        # The answer comes on a main context of our own, which only this waits on.
        context = GLib.MainContext()
        context.push_thread_default()
        try:
            subscription = self._connection.signal_subscribe(
                "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", path, None, 0,
                lambda *signal: answers.append(signal[-1].unpack()))
            shortcuts = [(name, {"description": GLib.Variant("s", text)})
                         for name, (text, _, _) in SHORTCUTS.items()]
            options = {"handle_token": GLib.Variant("s", token),
                       "session_handle_token": GLib.Variant("s", COMPONENT),
                       "shortcuts": GLib.Variant("a(sa{sv})", shortcuts)}
            self._connection.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.GlobalShortcuts", "CreateSession",
                                       GLib.Variant("(a{sv})", (options,)), GLib.VariantType("(o)"), 0, -1, None)

            def answered():
                context.iteration(False)
                return answers

            [(response, _)] = waiting.wait_until(answered, waiting.CHANGE, "the portal's answer to CreateSession",
                                                 interval=0.005)
            self._connection.signal_unsubscribe(subscription)
        finally:
            context.pop_thread_default()
        assert response == 0

    def close(self):
        self._connection.close_sync(None)


def test_the_shortcuts_appear_in_kdes_registry_under_the_shells_name_with_their_keys(kwin_launch, kwin_session,
                                                                                    site):
    shell = kwin_launch()
    ready(shell, kwin_session, site)
    held = kwin_session.component_shortcuts(COMPONENT)
    assert held == {name: (text, COMPONENT, [key]) for name, (text, key, _) in SHORTCUTS.items()}
    assert shell.running() and shell.stderr() == ""

    # Started again, the shell finds its shortcuts with the keys they had and acts on them.
    shell.kill()
    waiting.wait_until(lambda: not kwin_session.component_active(COMPONENT), waiting.CHANGE,
                       "KDE to let the ended shell's shortcuts go")
    again = kwin_launch()
    main = again.wait_handoff()
    waiting.wait_until(lambda: registered(kwin_session), waiting.START, "the shortcuts held again")
    kwin_session.invoke_shortcut(COMPONENT, "toggle-window")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
    assert kwin_session.component_shortcuts(COMPONENT) == held
    assert again.stderr() == ""
    # Plasma 5.27's BindShortcuts opens the system settings: CreateSession alone registered them.
    assert "BindShortcuts called" not in (kwin_session.workdir / "portal-kde.log").read_text()


def test_ctrl_alt_v_through_kde_toggles_main(kwin_launch, kwin_session, site):
    shell = kwin_launch()
    main = ready(shell, kwin_session, site)

    kwin_session.invoke_shortcut(COMPONENT, "toggle-window")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")

    invoked = time.monotonic()
    kwin_session.invoke_shortcut(COMPONENT, "toggle-window")
    waiting.wait_until(main.viewable, waiting.CHANGE, "main to show again", interval=0.002)
    print(f"invocation to main mapped: {(time.monotonic() - invoked) * 1000:.1f} ms")

    kwin_session.invoke_shortcut(COMPONENT, "toggle-window")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide once more")
    assert shell.running()


def test_each_media_shortcut_reaches_the_bridge_once_though_the_portal_tells_every_client(
        kwin_launch, kwin_session, site):
    shell = kwin_launch()
    ready(shell, kwin_session, site)
    other = PortalClient(kwin_session.bus_address)
    try:
        expected = []
        for name, (_, _, method) in SHORTCUTS.items():
            if method is None:
                continue
            kwin_session.invoke_shortcut(COMPONENT, name)
            expected.append(method)
            site.wait_events("bridge", "/", count=len(expected), timeout=waiting.CHANGE)
        # Each activation came twice, once per session: a second call would follow the first at once.
        waiting.holds_for(lambda: bridge_calls(site) == expected, 1.0, "one bridge call per activation")
    finally:
        other.close()


# What the shell finds on the bus: nothing; a portal with no backend at all, which
# then offers no GlobalShortcuts interface (GNOME before 48 has none); a portal that
# offers it through KDE's backend, which is not running, so the session is refused.
WITHOUT_SHORTCUTS = {
    "no portal": "the desktop portal offers no global shortcuts",
    "no global shortcuts": "the desktop portal offers no global shortcuts",
    "a refused session": "the desktop refused a shortcut session",
}


@contextlib.contextmanager
def private_portal(workdir, desktop, portal_dir=None, backend=None):
    """A session bus of its own with xdg-desktop-portal for `desktop`, finding its
    backends in portal_dir (the installed ones when None) and with the stand-in
    backend made by backend(address) started first; yields (address, backend)."""
    own_bus = bus.SessionBus(workdir, environment.base_env())
    service = portal = None
    try:
        own_bus.start()
        if backend is not None:
            service = backend(own_bus.address)
            service.start()
        runtime = workdir / "portal-runtime"
        runtime.mkdir(mode=0o700)
        env = dict(environment.base_env(), DBUS_SESSION_BUS_ADDRESS=own_bus.address, XDG_RUNTIME_DIR=str(runtime),
                   XDG_CURRENT_DESKTOP=desktop, HOME=str(workdir))
        if portal_dir is not None:
            env["XDG_DESKTOP_PORTAL_DIR"] = str(portal_dir)
        log = workdir / "portal.log"
        portal = processes.start([service_executable(PORTAL)], env, log)
        bus.wait_name(bus.connect(own_bus.address), PORTAL, portal, log)
        yield own_bus.address, service
    finally:
        if portal is not None:
            processes.stop(portal)
        if service is not None:
            service.stop()
        own_bus.stop()


@pytest.fixture(params=WITHOUT_SHORTCUTS)
def bus_without_shortcuts(request, session_bus, tmp_path):
    """(the address of a session bus whose desktop portal takes no shortcuts, what the shell should say why)"""
    if request.param == "no portal":
        yield session_bus.address, WITHOUT_SHORTCUTS[request.param]
        return
    portal_dir = None
    if request.param == "no global shortcuts":
        portal_dir = tmp_path / "no-backends"
        portal_dir.mkdir()
    with private_portal(tmp_path, "none", portal_dir) as (address, _):
        yield address, WITHOUT_SHORTCUTS[request.param]


def wayland_env(shell_env, address):
    """A Wayland session's environment on the given bus; the shell runs on the X server."""
    return dict(shell_env, DBUS_SESSION_BUS_ADDRESS=address, WAYLAND_DISPLAY="wayland-nelv-none", GDK_BACKEND="x11")


def test_where_the_portal_takes_no_shortcuts_the_shell_says_once_which_keys_to_bind_and_keeps_its_x11_grabs(
        launch, shell_env, bus_without_shortcuts, site, x_session):
    address, why = bus_without_shortcuts
    shell = launch(env=wayland_env(shell_env, address))
    main = shell.wait_handoff()
    waiting.wait_until(lambda: "--toggle-window" in shell.stderr(), waiting.START, "the shell's word on its keys")
    text = shell.stderr()
    assert why in text
    for key in ("Control+Alt+KeyV", "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious"):
        assert text.count(key) == 1, text
    for command in ("nelvmusic --toggle-window", "nelvmusic --play-pause", "nelvmusic --next",
                    "nelvmusic --previous"):
        assert command in text, text

    x_session.press("ctrl+alt+v")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide through the X11 grab")
    assert shell.stderr() == text


def test_where_the_desktop_binds_on_request_the_shell_binds_only_what_it_lacks_and_names_what_was_refused(
        launch, shell_env, site, tmp_path):
    portal_dir = tmp_path / "portals"
    portal_dir.mkdir()
    (portal_dir / f"{DESKTOP}.portal").write_text(PORTAL_FILE)
    refusing_previous = functools.partial(ShortcutsBackend, refused={"previous"})
    with private_portal(tmp_path, DESKTOP, portal_dir, refusing_previous) as (address, backend):
        shell = launch(env=wayland_env(shell_env, address))
        main = shell.wait_handoff()
        site.wait_events("load", "/")
        waiting.wait_until(lambda: "--previous" in shell.stderr(), waiting.START, "the word on the refused key")
        assert backend.bind_requests() == [list(SHORTCUTS)]
        text = shell.stderr()
        assert "MediaTrackPrevious" in text and "the desktop did not bind them" in text
        assert not any(key in text for key in ("MediaPlayPause", "MediaTrackNext", "Control+Alt+KeyV")), text

        backend.press("next")
        site.wait_events("bridge", "/", count=1, timeout=waiting.CHANGE)
        backend.press("toggle-window")
        waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")
        assert bridge_calls(site) == ["next"]

        # Started again, the shell asks the desktop only for the one it still lacks.
        shell.kill()
        again = launch(env=wayland_env(shell_env, address))
        waiting.wait_until(lambda: len(backend.bind_requests()) == 2, waiting.START, "a second bind request")
        assert backend.bind_requests()[1] == ["previous"]
        waiting.wait_until(lambda: "--previous" in again.stderr(), waiting.START, "the word on the refused key")
