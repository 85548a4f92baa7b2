"""A second start that names an action (a desktop shortcut's `nelvmusic --next`) hands it to the running
shell before the toolkit starts: it needs the session bus and nothing else, not even a display."""

import subprocess

from conftest import BINARY
from harness import waiting
from test_mpris import bridge_calls, ready


def test_a_second_start_hands_over_before_the_toolkit_needs_a_display(shell, site, shell_env):
    ready(shell, site)
    # Neither display can be reached: the toolkit could not start, and a Wayland session's screens
    # could not be probed.
    env = {name: value for name, value in shell_env.items() if name != "DISPLAY"} | {
        "WAYLAND_DISPLAY": "no-such-display", "XDG_SESSION_TYPE": "wayland"}
    later = subprocess.run([str(BINARY), "--next"], env=env, capture_output=True, text=True,
                           timeout=waiting.START * waiting.SCALE)
    assert (later.returncode, later.stderr) == (0, "")
    site.wait_events("bridge", "/", timeout=waiting.CHANGE)
    assert bridge_calls(site) == ["next"]
    assert shell.running()
