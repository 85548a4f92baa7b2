"""Replacing the AppImage under faults: whatever step fails, the previous file
is back under its name, byte for byte and with its permission bits; nothing
is written outside the AppImage's path and the backup directory, and no
temporary directory stays behind.

appimage_replacer (tests/reliability) runs the product's replacement; one C
library call is made to fail through the fault_injection preload, or the
condition is real: a full tmpfs, a read-only or another mount."""

import gzip
import hashlib
import io
import os
import random
import signal
import stat
import subprocess
import tarfile
import time
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("NELV_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
PROGRAMS = BUILD / "tests" / "reliability"
REPLACER = PROGRAMS / "appimage_replacer"
PRELOAD = PROGRAMS / "libfault_injection.so"

OLD = b"\x7fELF old program " * 4096
NEW = b"\x7fELF new program " * 8192
OLD_MODE = 0o751
NOT_IN_ARCHIVE = "binary for the current target not found in the archive"


def tar_gz(*entries):
    """A gzip tar of (name, type, content or link target, mode) entries."""
    buffer = io.BytesIO()
    # No time in the gzip header: the same entries give the same bytes, so
    # the cases built from them have the same ids in every test runner.
    with gzip.GzipFile(fileobj=buffer, mode="wb", mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w") as archive:
        for name, kind, payload, mode in entries:
            info = tarfile.TarInfo(name)
            info.type, info.mode = kind, mode
            if kind in (tarfile.SYMTYPE, tarfile.LNKTYPE):
                info.linkname, payload = payload.decode(), b""
            info.size = len(payload) if kind == tarfile.REGTYPE else 0
            archive.addfile(info, io.BytesIO(payload) if info.size else None)
    return buffer.getvalue()


def regular(name, content=NEW, mode=0o755):
    return (name, tarfile.REGTYPE, content, mode)


class Setup:
    """An AppImage in app/ and a backup candidate in cache/ below root; the
    package and the fault report lie outside it, in work."""

    def __init__(self, root, work):
        self.root = Path(root)
        self.work = Path(work)
        self.app_dir = self.root / "app"
        self.cache = self.root / "cache"
        self.appimage = self.app_dir / "NelvMusic.AppImage"
        for directory in (self.app_dir, self.cache):
            directory.mkdir(parents=True, exist_ok=True)
        self.appimage.write_bytes(OLD)
        self.appimage.chmod(OLD_MODE)
        self.package = self.work / "package"
        self.report = self.work / "fault-report"

    def snapshot(self):
        """Every path below root with its kind, mode and content hash."""
        seen = {}
        for path in sorted(self.root.rglob("*")):
            info = path.lstat()
            digest = hashlib.sha256(path.read_bytes()).hexdigest() if stat.S_ISREG(info.st_mode) else None
            seen[str(path.relative_to(self.root))] = (stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), digest)
        return seen

    def install(self, package, candidates=None, fault=None):
        """Runs the replacement; gives "installed" or the error text."""
        self.work.mkdir(parents=True, exist_ok=True)
        self.package.write_bytes(package)
        env = dict(os.environ)
        if fault:
            if not PRELOAD.is_file():
                pytest.fail(f"no {PRELOAD}: build the tests/reliability programs first")
            env.update(LD_PRELOAD=str(PRELOAD), NELV_FAULT=fault, NELV_FAULT_ROOT=str(self.root),
                       NELV_FAULT_REPORT=str(self.report))
        candidates = candidates or [self.cache]
        result = subprocess.run([REPLACER, self.package, self.appimage, *candidates], env=env,
                                capture_output=True, text=True, timeout=60)
        assert result.returncode in (0, 1), result.stderr
        if fault:
            injected = int(self.report.read_text())
            assert injected == fault.count(",") + 1, f"only {injected} of the faults {fault} were reached"
        return result.stdout.strip()

    def assert_old_program_kept(self, before):
        assert self.appimage.read_bytes() == OLD, "the previous program is back, byte for byte"
        assert stat.S_IMODE(self.appimage.stat().st_mode) == OLD_MODE, "with its permission bits"
        assert self.snapshot() == before, "nothing else was written and no directory left behind"

    def assert_installed(self, before, content=NEW):
        assert self.appimage.read_bytes() == content
        assert stat.S_IMODE(self.appimage.stat().st_mode) == OLD_MODE, "the replaced file's permission bits"
        after = self.snapshot()
        changed = {path for path in before.keys() | after.keys() if before.get(path) != after.get(path)}
        assert changed == {"app/NelvMusic.AppImage"}, "only the program changed, no directory left behind"


@pytest.fixture
def setup(tmp_path):
    if not REPLACER.is_file():
        pytest.fail(f"no {REPLACER}: build the tests/reliability programs first")
    return Setup(tmp_path / "root", tmp_path / "work")


@pytest.fixture
def mounts(tmp_path):
    """Mounts made for one test, undone at its end; root only."""
    made = []

    def mount(*args):
        if os.geteuid() != 0:
            pytest.skip("mounting needs root")
        target = Path(args[-1])
        target.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", *args], check=True)
        if not any(str(arg).startswith("remount") for arg in args):
            made.append(target)

    yield mount
    for target in reversed(made):
        subprocess.run(["umount", "-l", target], check=True)


PLAIN = NEW
GZIP = tar_gz(regular("README", b"readme\n", 0o644), regular("NelvMusic.AppImage", NEW, 0o755))


@pytest.mark.parametrize("package", [PLAIN, GZIP], ids=["plain", "gzip"])
@pytest.mark.parametrize("fault", [
    "mkdtemp:EACCES",  # making the backup directory
    "chmod:EIO",  # closing the backup directory to others
    "symlink:ENOSPC",  # naming where the program belongs
    "rename:EXDEV", "rename:EACCES", "rename:EIO",  # moving the program to the backup
    "open:EACCES", "open:ENOSPC",  # creating the new file
    "write:ENOSPC", "write:EIO",  # writing it (a full disk midway is a real one below)
    "fchmod:EIO", "fchmod:EACCES",  # setting its mode
    "fsync:EIO", "close:EIO",  # making it durable
])
def test_a_failing_step_puts_the_previous_program_back(setup, package, fault):
    before = setup.snapshot()
    message = setup.install(package, fault=fault)
    assert message != "installed"
    assert message, "the failure has a text to show"
    setup.assert_old_program_kept(before)


@pytest.mark.parametrize("package", [PLAIN, GZIP], ids=["plain", "gzip"])
def test_a_failing_restore_keeps_the_backup(setup, package):
    # The backup cannot be linked (a file system without hard links), so the
    # program is moved to the backup; putting the new one in its place fails,
    # and so does the rename that would undo the move: the previous program is
    # then not under its name, and must survive in the backup directory, which
    # is left in place. (Two faults on one call count its calls together: the
    # second fires on the call after the first.)
    message = setup.install(package, fault="link:EPERM,rename:EIO:2,rename:EACCES:2")
    assert message == "Permission denied", "the failed restore is the error reported"
    backups = list(setup.cache.glob("*/current_app.AppImage"))
    assert len(backups) == 1 and backups[0].read_bytes() == OLD
    assert stat.S_IMODE(backups[0].stat().st_mode) == OLD_MODE


@pytest.mark.parametrize("name, package, expected", [
    ("symlink", tar_gz(("NelvMusic.AppImage", tarfile.SYMTYPE, b"/etc/passwd", 0o777)), NOT_IN_ARCHIVE),
    ("hard link", tar_gz(regular("other"), ("NelvMusic.AppImage", tarfile.LNKTYPE, b"other", 0o755)),
     NOT_IN_ARCHIVE),
    ("directory", tar_gz(("NelvMusic.AppImage", tarfile.DIRTYPE, b"", 0o755)), NOT_IN_ARCHIVE),
    ("fifo", tar_gz(("NelvMusic.AppImage", tarfile.FIFOTYPE, b"", 0o644)), NOT_IN_ARCHIVE),
    ("no AppImage", tar_gz(regular("README", b"readme\n")), NOT_IN_ARCHIVE),
    ("truncated gzip", GZIP[:len(GZIP) // 2], None),
    ("not even a tar", b"\x1f\x8b\x08" + b"\0" * 64, None),
])
def test_an_archive_without_a_usable_program_changes_nothing(setup, name, package, expected):
    before = setup.snapshot()
    message = setup.install(package)
    assert message != "installed"
    if expected:
        assert message == expected
    setup.assert_old_program_kept(before)


def test_an_empty_program_entry_is_refused(setup):
    # A program of no bytes cannot start: installing it loses the program.
    before = setup.snapshot()
    assert setup.install(tar_gz(regular("NelvMusic.AppImage", b""))) != "installed"
    setup.assert_old_program_kept(before)


@pytest.mark.parametrize("name", ["../../../escape.AppImage", "ABSOLUTE/escape.AppImage"])
def test_an_entry_path_is_never_used(setup, name):
    # The entry's content goes to the program's path; its own path, leading
    # outside or absolute, is not written to.
    name = name.replace("ABSOLUTE", str(setup.root / "outside"))
    before = setup.snapshot()
    assert setup.install(tar_gz(regular(name, NEW, 0o700))) == "installed"
    setup.assert_installed(before)
    assert not (setup.root / "outside").exists()


def test_trailing_garbage_after_the_archive_is_ignored(setup):
    before = setup.snapshot()
    assert setup.install(GZIP + b"trailing garbage" * 100) == "installed"
    setup.assert_installed(before)


def test_a_full_disk_mid_write_puts_the_previous_program_back(setup, mounts):
    # 192 KiB of room: the old program (64 KiB) fits, the new one (128 KiB) not beside it.
    mounts("-t", "tmpfs", "-o", "size=192k", "tmpfs", setup.root)
    setup = Setup(setup.root, setup.work)
    big = os.urandom(160 * 1024)
    for package in (big, tar_gz(regular("NelvMusic.AppImage", big))):
        before = setup.snapshot()
        assert setup.install(package) == "No space left on device"
        setup.assert_old_program_kept(before)


def test_a_read_only_directory_changes_nothing(setup, mounts):
    mounts("--bind", setup.app_dir, setup.app_dir)
    mounts("-o", "remount,ro,bind", setup.app_dir)
    before = setup.snapshot()
    # The backup cannot be made beside the program; made elsewhere, the
    # program cannot be moved off the read-only mount.
    for candidates, error in (([setup.app_dir], f"in {setup.app_dir} (Read-only file system)"),
                              ([setup.cache], "Invalid cross-device link")):
        assert setup.install(PLAIN, candidates=candidates).endswith(error)
        setup.assert_old_program_kept(before)


def test_another_mount_of_the_same_file_system_changes_nothing(setup, mounts):
    # A bind mount shares the device number, yet rename(2) refuses to cross it.
    mounts("--bind", setup.app_dir, setup.root / "app-mount")
    setup.appimage = setup.root / "app-mount" / "NelvMusic.AppImage"
    before = setup.snapshot()
    assert setup.install(PLAIN) == "Invalid cross-device link"
    setup.assert_old_program_kept(before)


@pytest.mark.parametrize("entry_mode", [0o644, 0o4755, 0o700])
def test_the_program_keeps_the_replaced_files_mode_whatever_the_archive_says(setup, entry_mode):
    # A release packed without the execute bit would otherwise install a
    # program that cannot restart.
    before = setup.snapshot()
    assert setup.install(tar_gz(regular("NelvMusic.AppImage", NEW, entry_mode))) == "installed"
    setup.assert_installed(before)


def test_a_read_only_tmp_and_a_missing_cache_pass_to_the_appimages_folder(setup, mounts):
    tmp = setup.root / "tmp"
    mounts("-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", tmp)
    missing_cache = setup.root / "no-cache-yet"
    before = setup.snapshot()
    assert setup.install(PLAIN, candidates=[tmp, missing_cache, setup.app_dir]) == "installed"
    setup.assert_installed(before)


def test_when_no_candidate_serves_the_error_names_each(setup, mounts):
    tmp = setup.root / "tmp"
    mounts("-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", tmp)
    other = setup.root / "other"
    mounts("-t", "tmpfs", "-o", "size=64k", "tmpfs", other)
    missing_cache = setup.root / "no-cache-yet"
    before = setup.snapshot()
    message = setup.install(PLAIN, candidates=[tmp, missing_cache, other])
    assert message == (f"no backup directory can be made for the update in {tmp} (Read-only file system), "
                       f"{missing_cache} (No such file or directory), {other} (not on the AppImage's file system)")
    setup.assert_old_program_kept(before)


def test_a_backup_that_cannot_be_linked_is_made_by_moving(setup):
    # A file system without hard links: the program is moved to the backup
    # and the new one, already written beside it, renamed into its place.
    before = setup.snapshot()
    assert setup.install(PLAIN, fault="link:EPERM") == "installed"
    setup.assert_installed(before)


@pytest.mark.parametrize("kind", ["plain", "gzip"])
def test_a_kill_at_any_moment_leaves_one_whole_program_with_its_mode(setup, kind):
    # Programs of some MiB, so that a replacement lasts long enough for kills
    # to land in each of its steps.
    old = os.urandom(12 << 20)
    new = os.urandom(12 << 20)
    package = new if kind == "plain" else tar_gz(regular("NelvMusic.AppImage", new, OLD_MODE))
    setup.work.mkdir(parents=True, exist_ok=True)
    setup.package.write_bytes(package)
    digests = {hashlib.sha256(old).digest(): "old", hashlib.sha256(new).digest(): "new"}

    def reset():
        fresh = setup.app_dir / "fresh"
        fresh.write_bytes(old)
        fresh.chmod(OLD_MODE)
        fresh.rename(setup.appimage)
        for leftover in [*setup.app_dir.iterdir(), *setup.cache.iterdir()]:
            if leftover != setup.appimage:
                subprocess.run(["rm", "-rf", leftover], check=True)

    def replace():
        return subprocess.Popen([REPLACER, setup.package, setup.appimage, setup.cache],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    reset()
    started = time.monotonic()
    assert replace().wait(timeout=60) == 0
    duration = time.monotonic() - started

    outcomes = {"old": 0, "new": 0}
    kills = 110
    chance = random.Random(kills)
    for _ in range(kills):
        reset()
        replacer = replace()
        time.sleep(chance.uniform(0, duration * 1.2))  # the moment of the kill is the test's input
        replacer.kill()
        replacer.wait(timeout=60)
        info = setup.appimage.lstat()
        assert stat.S_ISREG(info.st_mode), "the path holds a program"
        assert stat.S_IMODE(info.st_mode) == OLD_MODE, "with the old permission bits"
        found = digests.get(hashlib.sha256(setup.appimage.read_bytes()).digest())
        assert found, "the path holds the whole old program or the whole new one"
        outcomes[found] += 1
    print(f"{kills} kills of a {duration:.2f} s replacement ({kind}): {outcomes}")
    assert outcomes["old"] and outcomes["new"], f"the kills landed before and after the switch: {outcomes}"


# The steps of a replacement, each with the call it starts with: a kill there
# leaves what the steps before it made. Where the file system has no hard
# links, the program is moved to the backup instead.
KILL_POINTS = {
    "making the backup directory": "mkdtemp:KILL",
    "closing it to others": "chmod:KILL",
    "naming where the program belongs": "symlink:KILL",
    "creating the new file": "open:KILL",
    "writing it": "write:KILL",
    "setting its mode": "fchmod:KILL",
    "making it durable": "fsync:KILL",
    "closing it": "close:KILL",
    "linking the backup": "link:KILL",
    "switching to the new program": "rename:KILL",
    "making the switch durable": "fsync:KILL:2",
    "moving the program to the backup": "link:EPERM,rename:KILL",
    "moving the new program in": "link:EPERM,rename:KILL:2",
}


@pytest.mark.parametrize("package", [PLAIN, GZIP], ids=["plain", "gzip"])
@pytest.mark.parametrize("step", KILL_POINTS)
def test_a_kill_at_each_step_then_a_start_leaves_one_whole_program_and_nothing_else(setup, package, step):
    tmp = setup.root / "tmp"
    tmp.mkdir()
    setup.work.mkdir(parents=True, exist_ok=True)
    setup.package.write_bytes(package)
    before = setup.snapshot()
    env = dict(os.environ, LD_PRELOAD=str(PRELOAD), NELV_FAULT=KILL_POINTS[step], NELV_FAULT_ROOT=str(setup.root))
    killed = subprocess.run([REPLACER, setup.package, setup.appimage, tmp, setup.cache, setup.app_dir], env=env,
                            capture_output=True, timeout=60)
    assert killed.returncode == -signal.SIGKILL, "the kill was reached"

    start = subprocess.run([REPLACER, "--start", setup.appimage], capture_output=True, text=True, timeout=60,
                           env=dict(os.environ, TMPDIR=str(tmp), XDG_CACHE_HOME=str(setup.cache)))
    assert start.returncode == 0, start.stderr
    assert setup.appimage.read_bytes() in (OLD, NEW), "one whole program at the path"
    assert stat.S_IMODE(setup.appimage.stat().st_mode) == OLD_MODE
    after = setup.snapshot()
    assert after.keys() == before.keys(), "no leftovers"
