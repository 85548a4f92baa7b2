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


def test_the_program_users_start_loads_the_shell_only_when_no_shell_answers(shell, site, shell_env, tmp_path):
    """The executable alone, without the shell's module beside it: a second start still hands over,
    since only a first start loads the module; one with nobody to hand over to says why it cannot start."""
    alone = tmp_path / "bin" / "nelvmusic"
    alone.parent.mkdir()
    alone.write_bytes(BINARY.read_bytes())
    alone.chmod(0o755)
    ready(shell, site)
    later = subprocess.run([str(alone), "--next"], env=shell_env, capture_output=True, text=True,
                           timeout=waiting.START * waiting.SCALE)
    assert (later.returncode, later.stderr) == (0, "")
    site.wait_events("bridge", "/", timeout=waiting.CHANGE)
    assert bridge_calls(site) == ["next"]

    module = tmp_path / "lib" / "nelvmusic" / "libnelvmusic-shell.so"
    lonely_bus = subprocess.run(["dbus-run-session", "--", str(alone), "--next"], env=shell_env,
                                capture_output=True, text=True, timeout=waiting.START * waiting.SCALE)
    # The last line: the bus daemon has its own words before it.
    assert lonely_bus.returncode == 101
    assert lonely_bus.stderr.splitlines()[-1] == (
        f"nelvmusic: cannot start the shell: {module}: cannot open shared object file: No such file or directory")
    assert shell.running()
