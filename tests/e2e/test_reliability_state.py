"""The window state file is never left truncated: a save killed at any moment,
or one that meets a full disk, leaves the previous file or the new one, whole.

The many kills go to window_state_saver (tests/reliability), which runs the
shell's own save code in a loop; the real shell is then killed while it saves
at its orderly exit, and ended on a full disk."""

import json
import os
import random
import signal
import subprocess
import time
from pathlib import Path

import pytest

from harness import waiting

BUILD = Path(os.environ.get("NELV_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
SAVER = BUILD / "tests" / "reliability" / "window_state_saver"
STATE_NAME = ".window-state.json"
FIELDS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]


@pytest.fixture
def saver():
    if not SAVER.is_file():
        pytest.fail(f"no {SAVER}: build the tests/reliability programs first")
    return SAVER


def at_a_random_moment(rng, within):
    """Lets a random part of `within` seconds pass: where a kill lands is what these tests vary."""
    time.sleep(rng.uniform(0, within))


def check(saver, directory):
    """The generation whose whole file is in the directory; fails on anything else."""
    result = subprocess.run([saver, "check", directory], capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, f"the state file is not whole: {result.stderr.strip()}"
    return int(result.stdout)


def leftovers(directory):
    return sorted(p.name for p in Path(directory).iterdir() if p.name != STATE_NAME)


@pytest.fixture
def small_disk(tmp_path):
    """A 256 KiB tmpfs that the test may fill; root only."""
    mount_point = tmp_path / "disk"
    mount_point.mkdir()
    if os.geteuid() != 0 or subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", mount_point]).returncode != 0:
        pytest.skip("mounting a small tmpfs needs root")
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", "-l", mount_point], check=True)


def fill(disk, leave=0):
    """Fills the disk up to `leave` bytes; the filler file is returned for freeing it later."""
    filler = disk / "filler"
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    try:
        while os.write(fd, b"\0" * 4096):
            pass
    except OSError:
        pass  # full
    finally:
        os.close(fd)
    if leave:
        os.truncate(filler, max(0, filler.stat().st_size - leave))
    return filler


def test_a_save_killed_at_any_moment_leaves_a_whole_file(saver, tmp_path):
    directory = tmp_path / "config"
    rng = random.Random(8)
    saved = 0  # the last generation whose save had returned
    for _ in range(150):
        proc = subprocess.Popen([saver, "loop", directory, str(saved + 1)], stdout=subprocess.PIPE, text=True)
        try:
            # A few saves go through, then the kill lands somewhere in a later one.
            for _ in range(rng.randrange(4)):
                line = proc.stdout.readline()
                assert line, f"the saver ended by itself with status {proc.wait()}"
                saved = int(line)
            at_a_random_moment(rng, 0.004)
        finally:
            proc.kill()
            proc.wait()
            # Saves it finished while this test was not reading.
            finished = proc.stdout.read().split()
            proc.stdout.close()
        if finished:
            saved = int(finished[-1])
        if saved == 0 and not (directory / STATE_NAME).exists():
            continue  # killed before the first save was done
        held = check(saver, directory)
        # The kill may land after the rename but before the generation was printed.
        assert held in (saved, saved + 1), f"the file holds generation {held}, the last save returned {saved}"
        saved = held
    assert saved > 150
    # The new content is written to a file without a name, so only a kill in
    # the instant between naming it and renaming it leaves it behind (a named
    # temporary file, written in full, left one in every third kill); what is
    # left must never be mistaken for the state file.
    left = leftovers(directory)
    assert all(name.startswith(STATE_NAME + ".tmp-") for name in left)
    assert len(left) <= 15, f"{len(left)} of 150 kills left a temporary file"
    print(f"150 kills over {saved} saves: the file was whole each time; {len(left)} temporary files left")


@pytest.mark.parametrize("room", ["none", "part of the new file"])
def test_a_save_on_a_full_disk_keeps_the_previous_file(saver, small_disk, room):
    directory = small_disk / "config"
    subprocess.run([saver, "save", directory, "1"], check=True, timeout=30)
    filler = fill(small_disk, leave=0 if room == "none" else 4096)

    # Generation 39 has forty records, far more than a page: the write fails midway.
    failed = subprocess.run([saver, "save", directory, "39"], capture_output=True, text=True, timeout=30)
    assert failed.returncode == 1
    assert "No space left on device" in failed.stderr
    assert check(saver, directory) == 1
    assert leftovers(directory) == [], "the failed save removed its temporary file"

    filler.unlink()
    subprocess.run([saver, "save", directory, "39"], check=True, timeout=30)
    assert check(saver, directory) == 39


def shell_env_on(shell_env, config_home):
    return dict(shell_env, XDG_CONFIG_HOME=str(config_home))


def state_path(config_home):
    return Path(config_home) / "ru.nelvmusic.desktop" / STATE_NAME


def assert_whole_state_file(path, previous):
    """The file is the previous bytes or a complete state file of its own."""
    text = path.read_bytes()
    if text == previous:
        return "previous"
    states = json.loads(text)
    assert states and all(list(record) == FIELDS for record in states.values()), text
    return "new"


def test_the_shell_killed_while_it_saves_at_exit_leaves_a_whole_file(launch, shell_env, tmp_path):
    config_home = tmp_path / "config-home"
    path = state_path(config_home)
    rng = random.Random(3)
    seen = set()
    previous = None
    for _ in range(6):
        shell = launch(env=shell_env_on(shell_env, config_home))
        shell.wait_handoff()
        if previous is not None:
            # A different size each run, so that every save changes the file.
            main = shell.window("main")
            width, height = main.size()
            main.request_size(width - rng.randrange(1, 40), height - rng.randrange(1, 40))
            waiting.wait_until(lambda: main.size() != (width, height), waiting.CHANGE, "main to resize")
        shell.signal(signal.SIGTERM)
        at_a_random_moment(rng, 0.05)
        shell.signal(signal.SIGKILL)
        shell.wait_exit()
        if path.exists():
            seen.add(assert_whole_state_file(path, previous))
            previous = path.read_bytes()
    assert previous is not None, "no run got as far as saving"
    print(f"state files found after the kills: {sorted(seen)}")


def test_the_shell_ending_on_a_full_disk_keeps_the_previous_file(launch, shell_env, small_disk):
    path = state_path(small_disk)
    path.parent.mkdir(parents=True)
    previous = json.dumps({"main": dict(zip(FIELDS, [1100, 700, 30, 40, 30, 40, False, True, True, False]))},
                          indent=2).encode()
    path.write_bytes(previous)
    fill(small_disk, leave=1024)

    shell = launch(env=shell_env_on(shell_env, small_disk))
    main = shell.wait_handoff()
    main.request_size(1000, 650)
    waiting.wait_until(lambda: main.size() == (1000, 650), waiting.CHANGE, "main to resize")
    shell.signal(signal.SIGTERM)
    assert shell.wait_exit() == 0, "a failed save is not an error of the exit"
    assert path.read_bytes() == previous
    assert leftovers(path.parent) == []
