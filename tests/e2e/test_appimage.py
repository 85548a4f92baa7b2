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
from package_builds import (EXECUTABLE, NEXT_BUILD, ONE_AT_A_TIME, PACKAGE, PACKAGE_BUILD, SHELL_MODULE,
                            build_next_version, build_packages, markers, release_manifest)
from test_tray import AUTOSTART, CHECK_UPDATES
from test_update import OFFER_TITLE, offer_text

NEXT_VERSION = "1.56.7"
RUNTIME = PACKAGE_BUILD / "packaging/appimage/appimage_runtime"
# What a user's arguments may hold; the shell must get them as they are.
ARGS = ["two words", 'a "quoted" one', "it's", "--flag=$HOME", ""]
MODES = {"fuse": {}, "extract-and-run": {"APPIMAGE_EXTRACT_AND_RUN": "1"}}
PRIVATE_DIRS = {"fuse": ".mount_", "extract-and-run": ".extracted_"}
INSTALL = 120.0

pytestmark = [pytest.mark.skipif(os.geteuid() != 0 or not os.path.exists("/dev/fuse"),
                                 reason="mounts through FUSE: root with /dev/fuse only"), ONE_AT_A_TIME]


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

    # The runtime needs the C library of the user's machine to start, nothing
    # else: libfuse3 is opened when it mounts.
    needed = run(["readelf", "-d", RUNTIME]).stdout
    assert [line.split("[")[1].rstrip("]") for line in needed.splitlines() if "(NEEDED)" in line] == ["libc.so.6"]


def test_the_same_tree_packs_to_the_same_bytes(appimage, tmp_path):
    again = build_packages(tmp_path, kinds=("appimage",))["appimage"]
    assert again.read_bytes() == appimage.read_bytes()


def test_extract_gives_the_appdir_byte_for_byte_and_a_pattern_only_what_matches(appimage, tmp_path):
    everything = tmp_path / "all"
    everything.mkdir()
    result = run([appimage, "--appimage-extract"], cwd=everything)
    assert result.returncode == 0, result.stderr
    assert tree(everything / "squashfs-root") == tree(appimage.with_name("NelvMusic.AppDir"))
    assert markers((everything / "squashfs-root" / SHELL_MODULE).read_bytes()) == ["APP"]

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


def libfuse_file():
    return Path(run(["readlink", "-f", "/usr/lib/x86_64-linux-gnu/libfuse3.so.3"]).stdout.strip())


def without_fuse(what):
    """A command line that runs its arguments in a mount namespace of their
    own where one part of FUSE is not usable."""
    hide = {
        # An empty file where the library was: the loader cannot use it.
        "library": f"mount --bind /dev/null {libfuse_file()}",
        # No /dev/fuse at all.
        "device": "mount -t tmpfs tmpfs /dev",
        # A device that is not FUSE's: the mount itself fails.
        "mount": "mount --bind /dev/null /dev/fuse",
    }[what]
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", f'{hide} && exec "$0" "$@"']


@pytest.mark.parametrize("what, status", [("library", 121), ("device", 122), ("mount", 123)])
def test_without_fuse_it_says_in_one_sentence_how_to_run_it_with_a_status_of_its_own(
        appimage, tmp_path, what, status):
    env = dict(os.environ, TMPDIR=str(tmp_path))
    result = run([*without_fuse(what), appimage, "x"], env=env)
    assert result.returncode == status, result.stderr
    (said,) = [line for line in result.stderr.splitlines() if line.startswith(appimage.name)]
    assert said.endswith(".") and said.count(". ") == 0, said
    assert "FUSE" in said and f"{appimage} --appimage-extract-and-run" in said and "APPIMAGE_EXTRACT_AND_RUN=1" in said
    assert f"{status}  FUSE" in run([appimage, "--appimage-help"]).stdout
    assert leftovers(tmp_path) == []


def test_without_the_fuse_library_every_option_works(appimage, tmp_path):
    for option in ("--appimage-help", "--appimage-offset"):
        assert run([*without_fuse("library"), appimage, option]).returncode == 0
    extracted = run([*without_fuse("library"), appimage, "--appimage-extract", "AppRun"], cwd=tmp_path)
    assert extracted.returncode == 0, extracted.stderr
    assert (tmp_path / "squashfs-root/AppRun").is_file()


def test_without_the_fuse_library_extract_and_run_starts_the_shell(appimage, shell_env, start_program, site,
                                                                   tmp_path):
    # Every program on the way execs the next, so the shell keeps this process ID.
    env = dict(shell_env, TMPDIR=str(tmp_path))
    shell = start_program("unshare", env, without_fuse("library")[1:] + [str(appimage), "--appimage-extract-and-run"])
    try:
        shell.wait_handoff()
        assert Program(shell.pid).env("APPDIR").startswith(str(tmp_path / ".extracted_"))
        [load] = site.wait_events("load", "/")
        assert load["flag"] == {"type": "boolean", "value": True}, "the site's page runs in the shell"
    finally:
        shell.signal()
        shell.wait_exit()
    waiting.wait_until(lambda: leftovers(tmp_path) == [], waiting.CHANGE, "the runtime to clean up")


def test_a_hostile_image_extracts_nothing_outside_its_folder(tmp_path):
    # Links that lead out, loop or point at themselves, a device node, set-id
    # files, and entries renamed in the image's bytes to ".." and "../../o",
    # which no packing tool would write.
    tree_dir = tmp_path / "tree"
    (tree_dir / "sub").mkdir(parents=True)
    (tree_dir / "AppRun").write_text("#!/bin/sh\n")
    (tree_dir / "AppRun").chmod(0o755)
    (tree_dir / "QQ").write_text("dot dot\n")
    (tree_dir / "sub/ZZZZZZZ").write_text("climbs out\n")
    (tree_dir / "setuid").write_text("s\n")
    (tree_dir / "setuid").chmod(0o6755)
    for name, target in (("escape", "../../../../../../outside"), ("absolute", str(tmp_path / "outside")),
                         ("loop1", "loop2"), ("loop2", "loop1"), ("self", "self")):
        os.symlink(target, tree_dir / name)
    image = tmp_path / "image"
    made = run(["mksquashfs", tree_dir, image, "-quiet", "-all-root", "-noI", "-noD", "-noF", "-noX", "-no-xattrs",
                "-p", "device c 666 root root 1 3"])
    assert made.returncode == 0, made.stderr
    plain = RUNTIME.read_bytes() + image.read_bytes()
    renamed = plain.replace(b"QQ", b"..").replace(b"ZZZZZZZ", b"../../o")
    assert renamed.count(b"..") > plain.count(b"..")

    work = tmp_path / "work" / "deeper"
    work.mkdir(parents=True)
    for name, data, succeeds in (("plain", plain, True), ("renamed", renamed, False)):
        hostile = tmp_path / f"{name}.AppImage"
        hostile.write_bytes(data)
        hostile.chmod(0o755)
        for _ in range(2):  # the second time over what the first wrote
            result = run([hostile, "--appimage-extract"], cwd=work)
            assert (result.returncode == 0) == succeeds, result.stderr
        outside = {str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*")
                   if "squashfs-root" not in p.parts and p.parent != tree_dir and tree_dir not in p.parents}
        assert outside == {"tree", "image", "work", "work/deeper", *(f"{n}.AppImage" for n in ("plain", "renamed")
                                                                   if (tmp_path / f"{n}.AppImage").exists())}
        got = tree(work / "squashfs-root")
        assert not [path for path, (kind, mode, _) in got.items() if mode and mode & 0o7000], "no set-id bits"
        assert "device" not in got, "no device node"
        if succeeds:
            assert got["escape"] == ("link", None, "../../../../../../outside"), "links are written as links"
            assert got["setuid"][1] == 0o755
        run(["rm", "-rf", work / "squashfs-root"])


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

        # The user's check would join the silent one while it is under way.
        channel.wait_checks(1)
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
