"""The shell in a GNOME Wayland session as Debian 12 ships it (GNOME 43): mutter
with XWayland, no tray, and a desktop portal without global shortcuts. The shell
starts as a GNOME user's launcher starts it, with GDK_BACKEND unset, and picks
XWayland by itself; GDK_BACKEND=wayland is the user's way out."""

from Xlib import Xatom, error

from harness import processes, waiting
from harness.xwindows import Window, Windows

KEYS = ("Control+Alt+KeyV", "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious")
COMMANDS = ("nelvmusic --toggle-window", "nelvmusic --play-pause", "nelvmusic --next", "nelvmusic --previous")


def stacking(session):
    """XWayland's clients from bottom to top, in the order of mutter's own stack."""
    return session.root_property("_NET_CLIENT_LIST_STACKING", Xatom.WINDOW) or []


def above(session, upper, lower):
    order = stacking(session)
    return upper.xid in order and lower.xid in order and order.index(upper.xid) > order.index(lower.xid)


def managed_window(session, instance):
    """The client window mutter manages whose WM_CLASS instance is this, or None."""
    for xid in session.root_property("_NET_CLIENT_LIST", Xatom.WINDOW) or []:
        window = Window(session, xid)
        try:
            if (window.wm_class() or (None,))[0] == instance:
                return window
        except error.BadWindow:
            continue  # gone since mutter listed it
    return None


def test_the_mini_player_stays_above_a_window_activated_after_it(gnome_launch, gnome_session, tmp_path):
    shell = gnome_launch()
    main = shell.wait_handoff()
    assert gnome_launch(args=["--show-mini-player"]).wait_exit() == 0
    mini_player = shell.wait_visible("mini-player")
    assert "ABOVE" in mini_player.states()
    # Its own size, not its page's (KWin once showed it at the page's laid-out size).
    assert mini_player.size() == (300, 110)

    log = tmp_path / "xmessage.log"
    other = processes.start(["xmessage", "-name", "nelv-other-window", "another program's window"],
                            gnome_session.env, log)
    try:
        window = waiting.wait_until(lambda: managed_window(gnome_session, "nelv-other-window"), waiting.START,
                                    "mutter to manage the other window")
        window.activate()

        # Raised over main, a normal window, and active: so the activation took.
        def raised():
            return gnome_session.root_property("_NET_ACTIVE_WINDOW", Xatom.WINDOW) == [window.xid] and \
                above(gnome_session, window, main)

        waiting.wait_until(raised, waiting.CHANGE, "the other window to be active and above main")
        assert above(gnome_session, mini_player, window), [hex(xid) for xid in stacking(gnome_session)]
        assert "ABOVE" in mini_player.states() and mini_player.viewable()
    finally:
        processes.stop(other)
    assert "no window can stay above" not in shell.stderr()


def test_the_shell_names_the_keys_gnome_gives_it_no_way_to_take(gnome_launch):
    shell = gnome_launch()
    shell.wait_handoff()
    waiting.wait_until(lambda: "--toggle-window" in shell.stderr(), waiting.START, "the shell's word on its keys")
    text = shell.stderr()
    assert "the desktop portal offers no global shortcuts" in text, text
    for name in KEYS + COMMANDS:
        assert text.count(name) == 1, text


def test_a_user_who_chooses_native_windows_is_told_once_that_none_can_stay_above(gnome_launch, gnome_env, site):
    native = dict(gnome_env, GDK_BACKEND="wayland")
    shell = gnome_launch(env=native)
    site.wait_events("load", "/")
    assert gnome_launch(env=native, args=["--show-mini-player"]).wait_exit() == 0
    waiting.wait_until(lambda: "no window can stay above" in shell.stderr(), waiting.CHANGE,
                       "the shell's word on the mini-player")
    assert shell.stderr().count("no window can stay above") == 1, shell.stderr()
    assert shell.window("main") is None, "no window of the shell on XWayland"


def test_without_a_tray_close_minimises_main_and_the_command_gnome_users_bind_brings_it_back(gnome_launch,
                                                                                             gnome_session):
    shell = gnome_launch()
    main = shell.wait_handoff()
    main.close()
    waiting.wait_until(lambda: "HIDDEN" in main.states(), waiting.CHANGE, "main to be minimised on a close request")
    assert main.xid in Windows(gnome_session).managed(), "still in the dock and the task switcher"

    assert gnome_launch(args=["--toggle-window"]).wait_exit() == 0
    waiting.wait_until(lambda: main.viewable() and "HIDDEN" not in main.states() and shell.focused("main"),
                       waiting.CHANGE, "main back and focused")
