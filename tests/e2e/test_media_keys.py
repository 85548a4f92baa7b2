"""The system-wide shortcuts as a user meets them: the media keys drive the page
in main through its bridge, Ctrl+Alt+V shows and hides main, whatever window
has the focus. Keys are real XTEST key events on the test's X server."""

import subprocess
import threading

import pytest
from Xlib import X, display, error
from Xlib.ext import record
from Xlib.protocol import rq

from harness import processes, waiting

# The keysym a key sends, and the bridge method it must call.
MEDIA_KEYS = [("XF86AudioPlay", "togglePlay"), ("XF86AudioNext", "next"), ("XF86AudioPrev", "prev")]
XF86_AUDIO_NEXT = 0x1008FF17
LOCKS = {"Caps_Lock": X.LockMask, "Num_Lock": X.Mod2Mask}


def xdotool(x_session, *args):
    """xdotool as it is, without --clearmodifiers: lock keys stay as they are."""
    subprocess.run(["xdotool", *args], env=x_session.env, check=True, timeout=waiting.CHANGE * waiting.SCALE)


def bridge_calls(site):
    """The bridge methods the page ran, in the order it ran them."""
    return [event["method"] for event in sorted(site.events("bridge"), key=lambda event: event["preciseAt"])]


def wait_calls(site, count):
    site.wait_events("bridge", "/", count=count, timeout=waiting.CHANGE)
    return bridge_calls(site)


def ready(shell, site):
    """main shown after the handoff, its page loaded with the bridge object in place."""
    main = shell.wait_handoff()
    [load] = site.wait_events("load", "/")
    return main, load


def hide(main):
    main.close()  # as its close button does: main hides, its page stays
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")


def lock_state(x_session):
    return x_session.display.screen().root.query_pointer().mask & (X.LockMask | X.Mod2Mask)


def set_locks(x_session, *names):
    """Turns exactly these lock keys on, the others off, and waits until the server says so."""
    wanted = sum(LOCKS[name] for name in names)
    for name, mask in LOCKS.items():
        if bool(lock_state(x_session) & mask) != bool(wanted & mask):
            xdotool(x_session, "key", name)
    waiting.wait_until(lambda: lock_state(x_session) == wanted, waiting.CHANGE, f"lock keys {names or 'off'}")


@pytest.fixture
def locks_off(x_session):
    yield
    set_locks(x_session)


@pytest.fixture
def other_window(x_session, tmp_path):
    """Another application's window, holding the focus: activate() gives it the focus again."""
    proc = processes.start(["xmessage", "-geometry", "+700+500", "another application"], x_session.env,
                           tmp_path / "xmessage.log")

    def mapped_xmessage():
        # Walks the whole tree: openbox puts the client window inside a frame.
        pending = [x_session.display.screen().root]
        while pending:
            window = pending.pop()
            try:
                pending.extend(window.query_tree().children)
                if window.get_wm_class() == ("xmessage", "Xmessage") and \
                        window.get_attributes().map_state == X.IsViewable:
                    return window.id
            except error.BadWindow:
                continue  # gone while we looked
        return None

    xid = waiting.wait_until(mapped_xmessage, waiting.START, "the xmessage window")

    class Other:
        def activate(self):
            xdotool(x_session, "windowactivate", "--sync", str(xid))

    other = Other()
    other.activate()
    yield other
    processes.kill_tree(proc)


class KeyRecorder:
    """Counts the key presses the X server produces, auto-repeats included, through RECORD."""

    def __init__(self, display_name):
        self._control = display.Display(display_name)
        self._data = display.Display(display_name)
        self._context = self._control.record_create_context(0, [record.AllClients], [{
            "core_requests": (0, 0), "core_replies": (0, 0), "ext_requests": (0, 0, 0, 0),
            "ext_replies": (0, 0, 0, 0), "delivered_events": (0, 0), "device_events": (X.KeyPress, X.KeyPress),
            "errors": (0, 0), "client_started": False, "client_died": False,
        }])
        self._control.sync()  # the context exists before the other connection enables it
        self._lock = threading.Lock()
        self._presses = []
        self._thread = threading.Thread(target=self._data.record_enable_context, args=(self._context, self._on_data),
                                        daemon=True)
        self._thread.start()

    def _on_data(self, reply):
        if reply.category != record.FromServer:
            return
        data = reply.data
        while data:
            event, data = rq.EventField(None).parse_binary_value(data, self._data.display, None, None)
            with self._lock:
                self._presses.append(event.detail)

    def wait_presses(self, keycode, count):
        def enough():
            with self._lock:
                return self._presses.count(keycode) >= count

        waiting.wait_until(enough, waiting.CHANGE, f"{count} presses of keycode {keycode} (auto-repeat)")

    def close(self):
        self._control.record_disable_context(self._context)
        self._control.sync()
        self._thread.join(waiting.CHANGE * waiting.SCALE)
        self._control.record_free_context(self._context)
        self._control.close()
        self._data.close()


def test_each_media_key_calls_its_method_once_per_press_whatever_the_window_and_lock_keys(
        other_window, shell, site, x_session, locks_off):
    # The shell starts with the other application focused; the handoff then focuses main.
    main, _ = ready(shell, site)
    expected = []

    def press_every_media_key(situation):
        for key, method in MEDIA_KEYS:
            xdotool(x_session, "key", key)
            expected.append(method)
        assert wait_calls(site, len(expected)) == expected, situation

    press_every_media_key("main shown and focused")
    other_window.activate()
    press_every_media_key("another application focused")
    hide(main)
    press_every_media_key("main hidden")
    for locks in (("Caps_Lock",), ("Num_Lock",), ("Caps_Lock", "Num_Lock")):
        set_locks(x_session, *locks)
        press_every_media_key(f"main hidden, {' and '.join(locks)} on")

    # Releases never act: one last press, and nothing came between.
    set_locks(x_session)
    xdotool(x_session, "key", "XF86AudioPlay")
    expected.append("togglePlay")
    assert wait_calls(site, len(expected)) == expected
    assert not main.viewable(), "the media keys leave main hidden"
    assert shell.running() and (shell.stdout(), shell.stderr()) == ("", "")


def test_a_held_key_acts_once_until_it_is_released(shell, site, x_session):
    ready(shell, site)
    keycode = x_session.display.keysym_to_keycode(XF86_AUDIO_NEXT)
    recorder = KeyRecorder(x_session.display_name)
    try:
        xdotool(x_session, "keydown", "XF86AudioNext")
        recorder.wait_presses(keycode, 4)  # the first press and three auto-repeats
        xdotool(x_session, "keyup", "XF86AudioNext")
    finally:
        recorder.close()
    assert wait_calls(site, 1) == ["next"]

    xdotool(x_session, "key", "XF86AudioNext")  # pressed again after the release: acts again
    xdotool(x_session, "key", "XF86AudioPrev")  # and nothing more came in between
    assert wait_calls(site, 3) == ["next", "next", "prev"]


def test_ctrl_alt_v_toggles_main_while_another_application_has_the_focus(other_window, shell, site, x_session):
    main, _ = ready(shell, site)
    other_window.activate()
    assert main.viewable() and not shell.focused("main")

    x_session.press("ctrl+alt+v")  # visible, though not focused: hides
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")

    other_window.activate()
    x_session.press("ctrl+alt+v")  # hidden: shows and takes the focus
    waiting.wait_until(lambda: main.viewable() and shell.focused("main"), waiting.CHANGE,
                       "main to show with the focus")

    other_window.activate()
    x_session.press("ctrl+alt+v")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide again")

    # With Shift it is another combination: nothing happens. Had it toggled
    # main, the Ctrl+Alt+V after it would hide main again instead of showing it.
    x_session.press("ctrl+alt+shift+v")
    x_session.press("ctrl+alt+v")
    waiting.wait_until(lambda: main.viewable() and shell.focused("main"), waiting.CHANGE,
                       "main to show (Ctrl+Alt+Shift+V must not have toggled it)")
    assert bridge_calls(site) == [], "Ctrl+Alt+V never reaches the page"


def test_a_combination_another_client_holds_costs_only_that_shortcut(launch, site, x_session):
    holder = display.Display(x_session.display_name)
    try:
        root = holder.screen().root
        keycode = holder.keysym_to_keycode(ord("V"))
        root.grab_key(keycode, X.ControlMask | X.Mod1Mask, False, X.GrabModeAsync, X.GrabModeAsync)
        holder.sync()

        shell = launch()
        main, _ = ready(shell, site)
        x_session.press("ctrl+alt+v")
        # The holder gets the combination; main stays as it is.
        def holder_got_it():
            while holder.pending_events():
                event = holder.next_event()
                if event.type == X.KeyPress and event.detail == keycode:
                    return True
            return False

        waiting.wait_until(holder_got_it, waiting.CHANGE, "the other client to get Ctrl+Alt+V")

        for key, _ in MEDIA_KEYS:
            xdotool(x_session, "key", key)
        assert wait_calls(site, 3) == [method for _, method in MEDIA_KEYS]
        assert main.viewable(), "Ctrl+Alt+V went to the other client, not to the shell"
        assert shell.running() and (shell.stdout(), shell.stderr()) == ("", ""), "nothing printed"
    finally:
        holder.close()


def test_a_page_without_the_bridge_object_ignores_the_keys_and_nothing_is_replayed(launch, site, x_session):
    site.configure("/", bridge=False)
    shell = launch()
    main, load = ready(shell, site)
    assert not load["hasBridge"]

    for key, _ in MEDIA_KEYS:
        xdotool(x_session, "key", key)
    # Handled in order after the media keys: once main has hidden, their
    # scripts have been handed to the page.
    x_session.press("ctrl+alt+v")
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to hide")

    # The page reports a command before it runs it; the report of a second
    # command says the first has run.
    site.command("define_bridge")
    site.command("report_back")
    site.wait_events("command", "/", count=2, timeout=waiting.CHANGE)
    xdotool(x_session, "key", "XF86AudioNext")
    assert wait_calls(site, 1) == ["next"], "only the press made after the page defined its bridge"
    assert shell.running() and (shell.stdout(), shell.stderr()) == ("", "")
