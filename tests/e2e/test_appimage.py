"""The AppImage as users use it: scripts/package makes it from the test build
with our runtime; it starts the shell from a FUSE mount (or, with
APPIMAGE_EXTRACT_AND_RUN=1, from an extracted copy), writes a login entry
that runs the .AppImage file, updates itself in place from the loopback
channel and restarts with the same arguments, hands a second start to the
first, and leaves no mount point or extracted directory behind. Also the
runtime's own options and its answers to a damaged file and to a machine
without FUSE."""

import hashlib
import os
import shutil
import signal
import stat
import struct
import subprocess
from pathlib import Path

import pytest

from harness import waiting
from harness.update_server import MANIFEST_PATH
from package_builds import EXECUTABLE, NEXT_BUILD, PACKAGE, PACKAGE_BUILD, build_next_version, build_packages, markers
from package_builds import release_manifest
from test_tray import AUTOSTART, CHECK_UPDATES
from test_update import OFFER_TITLE, offer_text

NEXT_VERSION = "1.56.7"
RUNTIME = PACKAGE_BUILD / "packaging/appimage/appimage_runtime"
# What a user's arguments may hold; the shell must get them as they are.
ARGS = ["two words", 'a "quoted" one', "it's", "--flag=$HOME", ""]
MODES = {"fuse": {}, "extract-and-run": {"APPIMAGE_EXTRACT_AND_RUN": "1"}}
PRIVATE_DIRS = {"fuse": ".mount_", "extract-and-run": ".extracted_"}
INSTALL = 120.0

pytestmark = pytest.mark.skipif(os.geteuid() != 0 or not os.path.exists("/dev/fuse"),
                                reason="mounts through FUSE: root with /dev/fuse only")


@pytest.fixture(scope="module")
def appimage(tmp_path_factory):
    """The test build's AppImage, with its AppDir beside it."""
    return build_packages(tmp_path_factory.mktemp("appimage"), kinds=("appimage",))["appimage"]


@pytest.fixture(scope="module")
def next_appimage(appimage, tmp_path_factory):
    return build_next_version(NEXT_BUILD, tmp_path_factory.mktemp("next-appimage"), NEXT_VERSION, kind="appimage")


def run(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                          timeout=waiting.START * waiting.SCALE, **kwargs)


def elf_size(data):
    """The end of the section header table, which the linker puts last."""
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3a)
    return shoff + shentsize * shnum


def our_mounts():
    """Mount points of AppImage file systems, from the mount table."""
    mounts = []
    with open("/proc/self/mountinfo") as table:
        for line in table:
            fields = line.split()
            if fields[fields.index("-") + 1] == "fuse.appimage":
                mounts.append(fields[4])
    return mounts


def leftovers(directory):
    """Mount points and extracted copies the runtime left in directory."""
    return sorted(p.name for p in directory.iterdir() if p.name.startswith((".mount_", ".extracted_")))


def tree(root):
    """{relative path: (kind, mode, bytes or link target)} of a directory."""
    found = {}
    for path in sorted(root.rglob("*")):
        info = path.lstat()
        if stat.S_ISLNK(info.st_mode):
            found[str(path.relative_to(root))] = ("link", None, os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            found[str(path.relative_to(root))] = ("dir", stat.S_IMODE(info.st_mode), None)
        else:
            found[str(path.relative_to(root))] = ("file", stat.S_IMODE(info.st_mode),
                                                   hashlib.sha256(path.read_bytes()).hexdigest())
    return found


class Program:
    """What /proc says of a running process."""

    def __init__(self, pid):
        self.pid = pid
        self.exe = Path(os.readlink(f"/proc/{pid}/exe"))
        self.argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
        self.environ = dict(item.split(b"=", 1) for item in Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
                            if b"=" in item)

    @property
    def args(self):
        return [arg.decode() for arg in self.argv[1:]]

    def env(self, name):
        value = self.environ.get(name.encode())
        return value.decode() if value is not None else None


def programs_of(appimage):
    """The shells running from this AppImage file (not their web processes)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as status:
                if status.read().rsplit(b")", 1)[1].split()[0] == b"Z":
                    continue
            program = Program(int(entry))
        except (OSError, ValueError):
            continue
        if program.env("APPIMAGE") == str(appimage) and str(program.exe).endswith(EXECUTABLE):
            found.append(program)
    return found


def end_all(appimage):
    for program in programs_of(appimage):
        os.kill(program.pid, signal.SIGTERM)
    waiting.wait_until(lambda: not programs_of(appimage), waiting.CHANGE, "the AppImage's shells to end")


# The file and the runtime's options ----------------------------------------


def test_appimage_is_the_runtime_followed_by_the_appdir_image(appimage, tmp_path):
    data = appimage.read_bytes()
    runtime = RUNTIME.read_bytes()
    assert data[:4] == b"\x7fELF" and data[8:11] == b"AI\x02", "not a type 2 AppImage"
    assert data.startswith(runtime)
    described = run(["file", "-b", appimage]).stdout
    assert described.startswith("ELF 64-bit LSB executable, x86-64"), described

    offset = run([appimage, "--appimage-offset"])
    assert offset.returncode == 0 and int(offset.stdout) == len(runtime) == elf_size(data)
    listing = run(["unsquashfs", "-o", offset.stdout.strip(), "-l", "-d", "", appimage])
    assert listing.returncode == 0, listing.stderr
    listed = {line.removeprefix("/") for line in listing.stdout.splitlines() if line.startswith("/")}
    assert {"AppRun", f"{PACKAGE}.desktop", f"{PACKAGE}.png", ".DirIcon", EXECUTABLE,
            f"usr/share/icons/hicolor/256x256/apps/{PACKAGE}.png"} <= listed

    # The runtime needs the C library and libfuse3 of the user's machine, nothing else.
    needed = run(["readelf", "-d", RUNTIME]).stdout
    assert sorted(line.split("[")[1].rstrip("]") for line in needed.splitlines() if "(NEEDED)" in line) == [
        "libc.so.6", "libfuse3.so.3"]


def test_the_same_tree_packs_to_the_same_bytes(appimage, tmp_path):
    again = build_packages(tmp_path, kinds=("appimage",))["appimage"]
    assert again.read_bytes() == appimage.read_bytes()


def test_extract_gives_the_appdir_byte_for_byte_and_a_pattern_only_what_matches(appimage, tmp_path):
    everything = tmp_path / "all"
    everything.mkdir()
    result = run([appimage, "--appimage-extract"], cwd=everything)
    assert result.returncode == 0, result.stderr
    assert tree(everything / "squashfs-root") == tree(appimage.with_name("NelvMusic.AppDir"))
    assert markers((everything / "squashfs-root" / EXECUTABLE).read_bytes()) == ["APP"]

    some = tmp_path / "some"
    some.mkdir()
    result = run([appimage, "--appimage-extract", "usr/share/icons/*/256x256/*"], cwd=some)
    assert result.returncode == 0, result.stderr
    files = {path for path, (kind, _, _) in tree(some / "squashfs-root").items() if kind != "dir"}
    assert files == {f"usr/share/icons/hicolor/256x256/apps/{PACKAGE}.png"}
    assert result.stdout.splitlines()[-1] == f"squashfs-root/usr/share/icons/hicolor/256x256/apps/{PACKAGE}.png"


def test_help_and_unknown_options(appimage):
    helped = run([appimage, "--appimage-help"])
    assert helped.returncode == 0
    for option in ("--appimage-extract", "--appimage-offset", "--appimage-extract-and-run",
                   "APPIMAGE_EXTRACT_AND_RUN=1"):
        assert option in helped.stdout
    unknown = run([appimage, "--appimage-mount-everything"])
    assert unknown.returncode == 2 and "--appimage-help" in unknown.stderr


# A file cut inside the program itself never gets to run a line of it: the
# kernel's loader ends it with a signal.
@pytest.mark.parametrize("keep", ["half the image", "the runtime only"])
@pytest.mark.parametrize("mode", MODES)
def test_a_truncated_appimage_says_so_and_mounts_nothing(appimage, tmp_path, keep, mode):
    data = appimage.read_bytes()
    runtime_size = RUNTIME.stat().st_size
    size = {"half the image": runtime_size + (len(data) - runtime_size) // 2, "the runtime only": runtime_size}[keep]
    cut = tmp_path / appimage.name
    cut.write_bytes(data[:size])
    cut.chmod(0o755)
    env = dict(os.environ, TMPDIR=str(tmp_path), **MODES[mode])
    result = run([cut], env=env)
    assert result.returncode != 0
    assert "incomplete" in result.stderr or "damaged" in result.stderr, result.stderr
    assert len(result.stderr.splitlines()) <= 2, result.stderr
    assert leftovers(tmp_path) == [] and not [m for m in our_mounts() if m.startswith(str(tmp_path))]


def test_without_fuse_it_says_how_to_run_it_and_exits_127(appimage, tmp_path):
    # A machine without a working FUSE: /dev/fuse is something else in a
    # mount namespace of this run's own.
    script = 'mount --bind /dev/null /dev/fuse && exec "$0" "$@"'
    env = dict(os.environ, TMPDIR=str(tmp_path))
    result = run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, appimage, "x"], env=env)
    assert result.returncode == 127, result.stderr
    assert "FUSE" in result.stderr and "--appimage-extract-and-run" in result.stderr
    assert "APPIMAGE_EXTRACT_AND_RUN=1" in result.stderr
    assert leftovers(tmp_path) == []


# As users use it --------------------------------------------------------------


@pytest.mark.parametrize("mode", MODES)
def test_the_shells_exit_status_is_the_appimages(appimage, shell_env, start_program, tmp_path, mode):
    """Without a display the shell cannot start: its fatal status comes back unchanged."""
    env = {name: value for name, value in shell_env.items() if name != "DISPLAY"}
    env.update(TMPDIR=str(tmp_path), **MODES[mode])
    shell = start_program(appimage, env, ["x"])
    assert shell.wait_exit() == 101, shell.stderr()
    waiting.wait_until(lambda: leftovers(tmp_path) == [], waiting.CHANGE, "the runtime to clean up")


@pytest.mark.parametrize("mode", MODES)
def test_appimage_starts_registers_itself_for_login_and_updates_itself_in_place(
        mode, appimage, next_appimage, update_env, channel, dialogs, tray_of, start_program, windows, site, tmp_path):
    folder = tmp_path / "My Apps"
    folder.mkdir()
    installed = folder / appimage.name
    shutil.copyfile(appimage, installed)
    installed.chmod(0o750)
    env = dict(update_env, **MODES[mode])
    temporary = Path(env["TMPDIR"])
    shell = start_program(installed, env, ARGS)
    try:
        shell.wait_handoff()
        first = Program(shell.pid)
        appdir = Path(first.env("APPDIR"))
        assert first.args == ARGS
        assert (first.env("APPIMAGE"), first.exe) == (str(installed), appdir / EXECUTABLE)
        assert appdir.parent == temporary and appdir.name.startswith(PRIVATE_DIRS[mode])
        assert (str(appdir) in our_mounts()) == (mode == "fuse")

        tray = tray_of(shell)
        autostart = Path(env["HOME"]) / ".config/autostart/NelvMusic.desktop"
        tray.click(AUTOSTART)
        waiting.wait_until(autostart.exists, waiting.CHANGE, "the login entry")
        assert f'\nExec="{installed}" \n' in autostart.read_text()

        waiting.wait_until(lambda: channel.requests(MANIFEST_PATH), waiting.LOAD, "the silent check (no update)")
        manifest = release_manifest(next_appimage, NEXT_VERSION, channel)
        assert sorted(manifest["platforms"]) == ["linux-x86_64", "linux-x86_64-appimage"]
        channel.answer_manifest(body=manifest)
        tray.click(CHECK_UPDATES)
        offer = dialogs.wait_one(shell.pid)
        assert (offer.title, offer.message) == (OFFER_TITLE, offer_text(NEXT_VERSION))
        dialogs.answer(offer, "alt+y")
        assert shell.wait_exit(INSTALL) == 0

        (restarted,) = waiting.wait_until(lambda: programs_of(installed), waiting.START, "the restarted program")
        assert restarted.pid != shell.pid
        assert installed.read_bytes() == next_appimage.read_bytes()
        assert stat.S_IMODE(installed.stat().st_mode) == 0o750
        assert restarted.args == ARGS
        assert restarted.env("APPDIR") != str(appdir)
        # The old copy goes once its runtime has seen the old shell end, which
        # may be after the new one has started.
        waiting.wait_until(lambda: not appdir.exists() and str(appdir) not in our_mounts(), waiting.CHANGE,
                           "the runtime to clean up the old copy")
        waiting.wait_until(lambda: (window := windows.find("main", restarted.pid)) and window.viewable(),
                           waiting.LOAD, "the new version's main window")
        # The new version's silent check names it.
        agents = lambda: [r["headers"].get("User-Agent", "") for r in channel.requests(MANIFEST_PATH)]  # noqa: E731
        try:
            waiting.wait_until(lambda: [a for a in agents() if a.endswith(f"/{NEXT_VERSION}")], waiting.LOAD,
                               "a check from the new version")
        except waiting.Timeout as timeout:
            raise waiting.Timeout(f"{timeout}; checks seen from: {agents()}") from None

        second = start_program(installed, env, ["second start"])
        assert second.wait_exit() == 0
        assert [p.pid for p in programs_of(installed)] == [restarted.pid]

        os.kill(restarted.pid, signal.SIGTERM)
        waiting.wait_until(lambda: not programs_of(installed), waiting.CHANGE, "the new version to end")
        waiting.wait_until(lambda: leftovers(temporary) == [], waiting.CHANGE, "the runtime to clean up")
        assert not [m for m in our_mounts() if m.startswith(str(temporary))]
        assert list(temporary.iterdir()) == []
    finally:
        end_all(installed)
