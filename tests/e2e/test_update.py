"""The self-updater as a user meets it: the silent check after each load of the
site, the dialogs of a check started by hand, the offer, and what Yes does to
the installed program, against an update channel on loopback HTTPS.

The shell under test is always a copy: an update that installs replaces the
running program's file. Dialogs are read through the accessibility bus and
answered with the keyboard.
"""

import ctypes
import hashlib
import io
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import tarfile
from pathlib import Path

import pytest

from conftest import BINARY
from harness import processes, waiting
from harness.bus import connect, owner_process
from harness.inhibit_services import GnomeSessionManager
from harness.update_server import MANIFEST_PATH, sign
from test_mpris import FIRST, wait_status, wait_track
from test_mpris import player, playerctl  # noqa: F401 (fixtures)
from test_tray import CHECK_UPDATES

BUILD = Path(os.environ.get("NELV_BUILD_DIR") or BINARY.parents[1]).resolve()
DRIVER = BUILD / "tests" / "update_driver" / "update_driver"
STAMP_BUNDLE = BUILD / "tools" / "stamp_bundle"
SHELL_MODULE = BUILD / "lib" / "nelvmusic" / "libnelvmusic-shell.so"
SIGNING_KEY = BUILD / "test-keys" / "updater.key"
DEB_FIXTURE = Path(__file__).resolve().parents[1] / "unit" / "data" / "update" / "fixture.deb"
RPM_FIXTURE = DEB_FIXTURE.with_name("fixture.rpm")

CHECK_FAILED = "Не удалось проверить обновления: "
UP_TO_DATE = "У вас последняя версия NelvMusic."
OFFER_TITLE = "Обновление NelvMusic"
INSTALL_FAILED = "Не удалось установить обновление: "
RESTART_FAILED = "Обновление установлено, но не удалось запустить NelvMusic заново: {}. NelvMusic продолжает работать."


def offer_text(version):
    return f"Доступна новая версия {version}. Установить и перезапустить NelvMusic?"


# Fixtures -------------------------------------------------------------------


@pytest.fixture
def other_key(tmp_path_factory):
    directory = tmp_path_factory.getbasetemp() / "other-key"
    if not (directory / "key").exists():
        directory.mkdir(exist_ok=True)
        subprocess.run(["minisign", "-G", "-W", "-p", str(directory / "pub"), "-s", str(directory / "key")],
                       check=True, capture_output=True, timeout=60)
    return directory / "key"


# Helpers --------------------------------------------------------------------


def file_state(path):
    data = Path(path).read_bytes()
    return hashlib.sha256(data).hexdigest(), stat.S_IMODE(os.stat(path).st_mode)


def stamped_copy(directory, name, letters):
    """A copy of the program in directory/program/bin, and of the shell's module it
    loads in directory/program/lib, stamped as the packaging step stamps it."""
    path = directory / "program" / "bin" / name
    module = directory / "program" / "lib" / "nelvmusic" / SHELL_MODULE.name
    module.parent.mkdir(parents=True)
    path.parent.mkdir()
    shutil.copyfile(BINARY, path)
    shutil.copyfile(SHELL_MODULE, module)
    subprocess.run([str(STAMP_BUNDLE), str(module), letters], check=True, timeout=60)
    return path


def make_appimage(directory, mode):
    """A copy of the shell stamped as an AppImage (the program file the updater
    replaces), as the packaging step leaves it."""
    path = stamped_copy(directory, "NelvMusic.AppImage", "APP")
    path.chmod(mode)
    return path


def new_release(appimage, directory, name="NelvMusic-1.56.7.AppImage"):
    """The next release's AppImage: the same program with other bytes (an ELF file ignores a tail)."""
    path = directory / name
    path.write_bytes(appimage.read_bytes() + b"\nrelease 1.56.7\n")
    return path


def leftovers(*directories):
    """What installations left in temporary or cache directories (the web engine keeps its cache there too)."""
    return sorted(str(entry) for directory in directories for entry in Path(directory).iterdir()
                  if entry.name.startswith("nelv-update-"))


def command_line(pid):
    """The arguments of a live process; None for one that is gone or a zombie."""
    try:
        if Path(f"/proc/{pid}/stat").read_bytes().rsplit(b")", 1)[1].split()[0] == b"Z":
            return None
        return Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
    except OSError:
        return None


def wait_restarted(shell, executable, args):
    """The old process ends with 0 and a new one runs the executable with the same arguments."""
    assert shell.wait_exit() == 0
    wanted = [str(executable).encode(), *(arg.encode() for arg in args)]

    def restarted():
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) != shell.pid and command_line(entry) == wanted:
                return int(entry)
        return None

    return waiting.wait_until(restarted, waiting.START, f"a new process running {wanted}")


def accept_offer(dialogs, shell, answer="alt+y"):
    offer = dialogs.wait_one(shell.pid)
    assert (offer.title, offer.message, offer.buttons) == (OFFER_TITLE, offer_text("1.56.7"), ["No", "Yes"])
    dialogs.answer(offer, answer)
    dialogs.wait_gone(shell.pid, offer.xid)


def expect_install_failed(dialogs, shell, text):
    failed = dialogs.wait_one(shell.pid)
    assert (failed.title, failed.message, failed.buttons) == ("NelvMusic", INSTALL_FAILED + text, ["OK"])
    dialogs.answer(failed, "Return")
    dialogs.wait_gone(shell.pid, failed.xid)


def reload_main(site, count):
    """Reloads the site in main, which hands over again and starts another silent check."""
    site.command("reload")
    site.wait_events("load", "/", count=count)


class DirectoryWatch:
    """Names created in a directory, through inotify, so that short-lived ones are seen too."""

    IN_CREATE = 0x100

    def __init__(self, directory):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0 or self._libc.inotify_add_watch(self._fd, bytes(directory), self.IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), f"cannot watch {directory}")

    def created(self):
        names = []
        try:
            data = os.read(self._fd, 1 << 16)
        except BlockingIOError:
            return names
        while data:
            _, _, _, length = struct.unpack_from("iIII", data)
            names.append(data[16:16 + length].rstrip(b"\0").decode())
            data = data[16 + length:]
        return names

    def close(self):
        os.close(self._fd)


# Checking -------------------------------------------------------------------


def test_silent_checks_show_nothing_until_a_newer_release_is_offered(start_program, update_env, site, channel, dialogs,
                                                                    tmp_path):
    appimage = make_appimage(tmp_path, 0o755)
    shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])
    shell.wait_handoff()
    # Each check below waits for the one before to be over: a load while a
    # check is still under way starts none.
    channel.wait_checks(1, waiting.CHANGE)
    request = channel.requests(MANIFEST_PATH)[0]
    assert request["headers"]["Accept"] == "application/json"
    assert re.fullmatch(r"[\w.-]+/1\.56\.6", request["headers"]["User-Agent"])

    loads = len(site.events("load", "/"))
    # One reload per answer that must stay invisible: the running version, a
    # failure status, a body that is not JSON, a refused connection.
    for answer in ({"status": 200, "body": {"version": "1.56.6", "url": "https://127.0.0.1/p", "signature": "x"}},
                   {"status": 404, "body": b"gone"},
                   {"status": 200, "body": b"<html>not json</html>"}):
        asked = len(channel.requests(MANIFEST_PATH))
        channel.answer_manifest(**answer)
        loads += 1
        reload_main(site, loads)
        channel.wait_checks(asked + 1, waiting.CHANGE)
    channel.stop()
    loads += 1
    reload_main(site, loads)
    shell.wait_handoff()
    channel.start()

    # The next check offers a release. Had any earlier run shown a dialog, it
    # would still be open beside the offer, unanswered.
    channel.offer("v1.56.7", "never.AppImage", "unused")
    reload_main(site, loads + 1)
    offer = dialogs.wait_one(shell.pid)
    assert (offer.title, offer.message) == (OFFER_TITLE, offer_text("1.56.7"))
    assert len(dialogs.open(shell.pid)) == 1
    dialogs.answer(offer, "alt+n")
    dialogs.wait_gone(shell.pid, offer.xid)


def open_tcp_ports(pid):
    """Remote ports of the process's established TCP connections."""
    sockets = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            sockets.add(target[8:-1])
    ports = set()
    with open(f"/proc/{pid}/net/tcp") as table:
        for line in list(table)[1:]:
            fields = line.split()
            if fields[3] == "01" and fields[9] in sockets:
                ports.add(int(fields[2].split(":")[1], 16))
    return ports


def test_an_exit_while_a_check_is_under_way_ends_with_status_zero(launch, update_env, channel, tmp_path):
    # A trust store of thousands of certificates keeps the silent check busy
    # inside its TLS library for seconds, so the exit surely lands while the
    # check is still using it.
    trust = tmp_path / "large-trust-store.pem"
    trust.write_bytes(Path(update_env["SSL_CERT_FILE"]).read_bytes() * 10000)
    shell = launch(env=dict(update_env, SSL_CERT_FILE=str(trust)))
    shell.wait_handoff()
    waiting.wait_until(lambda: channel.port in open_tcp_ports(shell.pid), waiting.CHANGE,
                       "the silent check to connect to the channel")
    shell.signal()
    assert shell.wait_exit() == 0
    assert not channel.requests(MANIFEST_PATH), "the check was over before the exit: the case did not happen"


def test_declined_offer_downloads_nothing_and_comes_back_on_the_next_load(start_program, update_env, site, channel,
                                                                         dialogs, tmp_path):
    appimage = make_appimage(tmp_path, 0o755)
    before = file_state(appimage)
    channel.add_package("next.AppImage", body=b"would be the next release")
    channel.offer("v1.56.7", "next.AppImage", "unused")
    shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])

    for load in (1, 2):
        offer = dialogs.wait_one(shell.pid)
        assert (offer.title, offer.message, offer.buttons) == (OFFER_TITLE, offer_text("1.56.7"), ["No", "Yes"])
        dialogs.answer(offer, "alt+n")
        dialogs.wait_gone(shell.pid, offer.xid)
        if load == 1:
            reload_main(site, len(site.events("load", "/")) + 1)

    assert channel.package_requests() == []
    assert file_state(appimage) == before
    assert shell.running()


def test_one_offer_at_a_time_while_the_site_is_down_and_the_user_checks_again(start_program, update_env, site,
                                                                              channel, dialogs, tray_of, tmp_path):
    appimage = make_appimage(tmp_path, 0o755)
    channel.add_package("next.AppImage", body=b"would be the next release")
    channel.offer("v1.56.7", "next.AppImage", "unused")
    site.stop()  # each retry of the site finishes a load
    shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])
    offer = dialogs.wait_one(shell.pid)

    # The retries at 2, 4, 8 and 16 s, and the user's own check from the tray.
    tray = tray_of(shell)
    tray.click(CHECK_UPDATES)
    waiting.holds_for(lambda: (found := dialogs.open(shell.pid)) is None or len(found) == 1, 32,
                      "one offer on the screen")
    assert len(channel.requests(MANIFEST_PATH)) == 1, "no check started while the first run was under way"
    dialogs.answer(offer, "alt+n")
    dialogs.wait_gone(shell.pid, offer.xid)

    # Declined, the run is over: the user's next check is a run of its own.
    tray.click(CHECK_UPDATES)
    again = dialogs.wait_one(shell.pid)
    assert (again.title, again.message) == (OFFER_TITLE, offer_text("1.56.7"))
    dialogs.answer(again, "alt+n")
    dialogs.wait_gone(shell.pid, again.xid)


@pytest.mark.parametrize(
    "answer, message",
    [
        pytest.param(None, re.compile(re.escape(CHECK_FAILED) + r"Failed to connect to 127\.0\.0\.1 port 47812 .+"),
                     id="connection-refused"),
        pytest.param({"status": 404, "body": b"gone"}, CHECK_FAILED + "Could not fetch a valid release JSON from the remote",
                     id="status-404"),
        pytest.param({"status": 200, "body": b"<html>not json</html>"},
                     re.compile(re.escape(CHECK_FAILED) + r"error decoding response body: .*parse error.+"),
                     id="not-json"),
        pytest.param({"status": 200, "body": {"version": "1.56.8"}},
                     CHECK_FAILED + "the `url` field was not set on the updater response", id="invalid-manifest"),
        pytest.param({"status": 200, "body": {"version": "1.56.8", "platforms": {"windows-x86_64": {
            "url": "https://127.0.0.1/p", "signature": "x"}}}},
                     CHECK_FAILED + 'None of the fallback platforms `["linux-x86_64"]` were found in the response '
                                    "`platforms` object", id="no-platform-entry"),
        pytest.param({"status": 204}, UP_TO_DATE, id="status-204"),
        pytest.param({"status": 200, "body": {"version": "v1.56.6", "url": "https://127.0.0.1/p", "signature": "x"}},
                     UP_TO_DATE, id="running-version"),
    ],
)
def test_check_started_by_the_user_reports_its_outcome(update_env, channel, dialogs, tmp_path, answer, message):
    """update_driver runs start_update_run(app, user_initiated=True), as the tray's item does."""
    if answer is None:
        channel.stop()
    else:
        channel.answer_manifest(**answer)
    with open(tmp_path / "driver.log", "wb") as log:
        driver = subprocess.Popen([str(DRIVER), "check"], env=update_env, cwd=tmp_path, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=log, start_new_session=True)
    try:
        dialog = dialogs.wait_one(driver.pid, waiting.START)
        assert dialog.title == "NelvMusic"
        if isinstance(message, str):
            assert dialog.message == message
        else:
            assert message.fullmatch(dialog.message), dialog.message
        assert dialog.buttons == ["OK"]
        dialogs.answer(dialog, "Return")
        dialogs.wait_gone(driver.pid, dialog.xid)
        assert channel.package_requests() == []
    finally:
        processes.kill_tree(driver)


# Download and verification ---------------------------------------------------


def test_failed_download_or_signature_leaves_the_appimage_as_it_was(start_program, update_env, site, channel, dialogs,
                                                                   tmp_path, other_key):
    appimage = make_appimage(tmp_path, 0o751)
    before = file_state(appimage)
    release = new_release(appimage, tmp_path)
    signature = sign(release, SIGNING_KEY)
    channel.add_package("release.AppImage", path=release)
    tampered = tmp_path / "tampered.AppImage"
    tampered.write_bytes(release.read_bytes()[:-1] + b"?")
    channel.add_package("tampered.AppImage", path=tampered)
    channel.add_package("other-key.AppImage", path=release)
    other_signature = sign(release, other_key)

    cases = [
        ("missing.AppImage", signature, "`Download request failed with status: 404 Not Found`"),
        ("tampered.AppImage", signature, "The signature verification failed"),
        ("other-key.AppImage", other_signature, "The signature was created with a different key than the one provided"),
        ("release.AppImage", "not*base64", "invalid Base64 character '*' at offset 3"),
    ]
    shell = None
    for package, package_signature, text in cases:
        channel.offer("v1.56.7", package, package_signature)
        if shell is None:
            shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])
        else:
            reload_main(site, len(site.events("load", "/")) + 1)
        accept_offer(dialogs, shell)
        expect_install_failed(dialogs, shell, text)
        assert file_state(appimage) == before
        assert leftovers(update_env["TMPDIR"], update_env["XDG_CACHE_HOME"]) == []
    assert shell.running()


# Installation ------------------------------------------------------------------


def test_appimage_update_replaces_the_file_and_restarts_with_the_same_arguments(start_program, update_env, channel,
                                                                               dialogs, tmp_path):
    appimage = make_appimage(tmp_path, 0o751)
    release = new_release(appimage, tmp_path)
    channel.add_package("NelvMusic-1.56.7.AppImage", path=release)
    channel.offer("v1.56.7", "NelvMusic-1.56.7.AppImage", sign(release, SIGNING_KEY))
    args = ["--first", "two words", ""]
    shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), args)

    accept_offer(dialogs, shell)
    restarted = wait_restarted(shell, appimage, args)
    (download,) = channel.package_requests()
    channel.reset()  # the new process checks as well
    assert download["headers"]["Accept"] == "application/octet-stream"
    assert file_state(appimage) == (file_state(release)[0], 0o751)
    assert Path(f"/proc/{restarted}/exe").read_bytes() == release.read_bytes()
    assert leftovers(update_env["TMPDIR"], update_env["XDG_CACHE_HOME"]) == []


def tar_gz(entries):
    """A gzip-compressed tar of (name, bytes or ("symlink", target), mode) entries, in order."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
        for name, content, mode in entries:
            info = tarfile.TarInfo(name)
            info.mode = mode
            if isinstance(content, tuple):
                info.type, info.linkname = tarfile.SYMTYPE, content[1]
                archive.addfile(info)
            else:
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))
    return buffer.getvalue()


def test_gzip_tar_update_unpacks_only_its_appimage_file(start_program, update_env, site, channel, dialogs, tmp_path):
    appimage = make_appimage(tmp_path, 0o700)
    before = file_state(appimage)
    release = new_release(appimage, tmp_path).read_bytes()
    without = tmp_path / "without.tar.gz"
    without.write_bytes(tar_gz([("README", b"no program here\n", 0o644), ("bin/nelv", release, 0o755)]))
    # A link named like an AppImage comes first: only a regular file's content is taken.
    bundle = tmp_path / "bundle.tar.gz"
    bundle.write_bytes(tar_gz([
        ("README", b"release notes\n", 0o644),
        ("lure.AppImage", ("symlink", "/etc/passwd"), 0o777),
        ("NelvMusic_1.56.7_amd64.AppImage", release, 0o755),
        ("later.AppImage", b"not this one\n", 0o755),
    ]))
    channel.add_package("without.tar.gz", path=without)
    channel.add_package("bundle.tar.gz", path=bundle, length=False)  # no Content-Length: ends with the connection

    channel.offer("v1.56.7", "without.tar.gz", sign(without, SIGNING_KEY))
    shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])
    accept_offer(dialogs, shell)
    expect_install_failed(dialogs, shell, "binary for the current target not found in the archive")
    assert file_state(appimage) == before
    assert leftovers(update_env["TMPDIR"], update_env["XDG_CACHE_HOME"]) == []

    channel.offer("v1.56.7", "bundle.tar.gz", sign(bundle, SIGNING_KEY))
    reload_main(site, len(site.events("load", "/")) + 1)
    accept_offer(dialogs, shell)
    wait_restarted(shell, appimage, [])
    channel.reset()
    # The program keeps the replaced file's mode, not the archive entry's.
    assert file_state(appimage) == (hashlib.sha256(release).hexdigest(), 0o700)
    assert not appimage.is_symlink()


def test_backup_goes_to_the_cache_directory_when_tmpdir_is_another_file_system(start_program, update_env, channel,
                                                                              dialogs, tmp_path):
    tmpfs = Path(update_env["TMPDIR"])
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=1777", "tmpfs", str(tmpfs)],
                      capture_output=True).returncode != 0:
        pytest.skip("mounting a tmpfs needs root")
    try:
        cache = Path(update_env["XDG_CACHE_HOME"])
        assert os.stat(tmpfs).st_dev != os.stat(tmp_path).st_dev == os.stat(cache).st_dev
        appimage = make_appimage(tmp_path, 0o755)
        release = new_release(appimage, tmp_path)
        channel.add_package("next.AppImage", path=release)
        channel.offer("v1.56.7", "next.AppImage", sign(release, SIGNING_KEY))
        in_tmpfs, in_cache = DirectoryWatch(tmpfs), DirectoryWatch(cache)
        shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])

        accept_offer(dialogs, shell)
        wait_restarted(shell, appimage, [])
        channel.reset()
        assert file_state(appimage)[0] == file_state(release)[0]
        # Tried first and dropped for its device, then the cache directory took the backup.
        tried = [name for name in in_tmpfs.created() if name.startswith("nelv-update-")]
        used = [name for name in in_cache.created() if name.startswith("nelv-update-")]
        assert len(tried) == 1 and tried[0].startswith("nelv-update-backup-"), tried
        assert len(used) == 1 and used[0].startswith("nelv-update-backup-"), used
        assert leftovers(tmpfs, cache) == []
        in_tmpfs.close()
        in_cache.close()
    finally:
        subprocess.run(["umount", "-l", str(tmpfs)], check=True)


STAND_IN = """#!/usr/bin/python3
# A stand-in for {name}: records how it was run, then {does}.
import hashlib, json, os, sys
record = {{"argv": sys.argv[1:]}}
if {reads_input}:
    if sys.argv[1:2] == ["-S"]:  # like sudo -S: the prompt first, on the error output
        sys.stderr.write("[sudo] password: ")
        sys.stderr.flush()
    record["stdin"] = sys.stdin.buffer.read().decode("latin-1")
package = sys.argv[-1] if len(sys.argv) > 1 else ""
if os.path.isfile(package):
    record["package_sha256"] = hashlib.sha256(open(package, "rb").read()).hexdigest()
    record["package_dir_mode"] = os.stat(os.path.dirname(package)).st_mode & 0o7777
with open({record!r}, "a") as out:
    out.write(json.dumps(record) + "\\n")
sys.stdout.write({prints!r})
sys.exit({status})
"""


def stand_ins(directory, records, **programs):
    """Recording stand-ins for pkexec, zenity, sudo...: name=(exit status, what it prints)."""
    directory.mkdir()
    for name, (status, prints) in programs.items():
        script = directory / name
        script.write_text(STAND_IN.format(name=name, does=f"exits {status}", reads_input=name == "sudo",
                                          record=str(records / f"{name}.jsonl"), prints=prints, status=status))
        script.chmod(0o755)
    return directory


def runs(records, name):
    path = records / f"{name}.jsonl"
    return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []


def deb_build(tmp_path):
    """A copy of the shell stamped as the deb packaging step stamps it."""
    path = stamped_copy(tmp_path, "nelv", "DEB")
    path.chmod(0o755)
    return path


def serve_signed(channel, source, directory, name):
    """Serves a copy of a package file and offers it, signed with the test build's key."""
    package = directory / name
    shutil.copyfile(source, package)
    channel.add_package(name, path=package)
    channel.offer("v1.56.7", name, sign(package, SIGNING_KEY))
    return package


def test_deb_build_installs_through_pkexec(start_program, update_env, channel, dialogs, tmp_path):
    records = tmp_path / "records"
    records.mkdir()
    tools = stand_ins(tmp_path / "bin", records, pkexec=(0, ""), zenity=(0, "unused\n"), sudo=(0, ""))
    program = deb_build(tmp_path)
    package = serve_signed(channel, DEB_FIXTURE, tmp_path, "nelv_1.56.7_amd64.deb")
    shell = start_program(program, dict(update_env, PATH=f"{tools}:{update_env['PATH']}"), ["--kept"])

    accept_offer(dialogs, shell)
    wait_restarted(shell, program, ["--kept"])
    channel.reset()
    (run,) = runs(records, "pkexec")
    assert run["argv"][:2] == ["dpkg", "-i"]
    placed = Path(run["argv"][2])
    assert placed.name == "package.deb" and placed.parent.parent == Path(update_env["TMPDIR"])
    assert "deb" in placed.parent.name
    assert run["package_dir_mode"] == 0o700
    assert run["package_sha256"] == file_state(package)[0]
    assert runs(records, "zenity") == runs(records, "sudo") == []
    assert leftovers(update_env["TMPDIR"]) == []


def test_deb_build_without_pkexec_gives_the_password_from_zenity_to_sudo(start_program, update_env, channel,
                                                                        dialogs, tmp_path):
    records = tmp_path / "records"
    records.mkdir()
    tools = stand_ins(tmp_path / "bin", records, zenity=(0, "  pass word \n"), sudo=(0, ""))
    program = deb_build(tmp_path)
    serve_signed(channel, DEB_FIXTURE, tmp_path, "nelv_1.56.7_amd64.deb")
    shell = start_program(program, dict(update_env, PATH=f"{tools}:{update_env['PATH']}"), [])

    accept_offer(dialogs, shell)
    wait_restarted(shell, program, [])
    channel.reset()
    (asked,) = runs(records, "zenity")
    assert asked["argv"] == ["--password", "--title=Authentication Required",
                             "--text=Enter your password to install the update:"]
    (run,) = runs(records, "sudo")
    assert run["argv"][:3] == ["-S", "dpkg", "-i"] and Path(run["argv"][3]).name == "package.deb"
    assert run["stdin"] == "pass word\n"
    assert leftovers(update_env["TMPDIR"]) == []


def test_deb_build_refuses_an_rpm_package_and_runs_nothing(start_program, update_env, channel, dialogs, tmp_path):
    records = tmp_path / "records"
    records.mkdir()
    tools = stand_ins(tmp_path / "bin", records, pkexec=(0, ""), zenity=(0, "pw\n"), sudo=(0, ""))
    program = deb_build(tmp_path)
    before = file_state(program)
    serve_signed(channel, RPM_FIXTURE, tmp_path, "nelv-1.56.7.x86_64.rpm")
    shell = start_program(program, dict(update_env, PATH=f"{tools}:{update_env['PATH']}"), [])

    accept_offer(dialogs, shell)
    expect_install_failed(dialogs, shell, "invalid updater binary format")
    assert runs(records, "pkexec") == runs(records, "zenity") == runs(records, "sudo") == []
    assert file_state(program) == before
    assert leftovers(update_env["TMPDIR"]) == []
    assert shell.running()


def test_a_restart_that_cannot_start_the_new_program_keeps_this_one_running(
        start_program, update_env, channel, dialogs, session_bus, site, playerctl, player, tmp_path):  # noqa: F811
    records = tmp_path / "records"
    records.mkdir()
    tools = stand_ins(tmp_path / "bin", records, pkexec=(0, ""))
    program = deb_build(tmp_path)
    serve_signed(channel, DEB_FIXTURE, tmp_path, "nelv_1.56.7_amd64.deb")
    with GnomeSessionManager(session_bus.address) as session:
        shell = start_program(program, dict(update_env, PATH=f"{tools}:{update_env['PATH']}"), [])
        program.chmod(0o644)  # what the update left in place cannot be run
        site.wait_events("load", "/")
        wait_track(player, FIRST)
        playerctl("play")
        wait_status(playerctl, "Playing")
        waiting.wait_until(lambda: len(session.held()) == 1, waiting.CHANGE, "the inhibitor while the site plays")

        accept_offer(dialogs, shell)
        failed = dialogs.wait_one(shell.pid)
        assert (failed.title, failed.message, failed.buttons) == (
            "NelvMusic", RESTART_FAILED.format(f"{program}: Permission denied"), ["OK"])
        dialogs.answer(failed, "Return")
        dialogs.wait_gone(shell.pid, failed.xid)
        channel.reset()
        assert len(runs(records, "pkexec")) == 1
        # Still the running shell, with its window and what it gave up for the new program taken back:
        # its bus names, and the inhibitor while the site still plays.
        assert shell.running() and shell.window("main").viewable()
        bus = connect(session_bus.address)
        try:
            waiting.wait_until(lambda: owner_process(bus, "ru.nelvmusic.desktop.SingleInstance") == shell.pid,
                               waiting.CHANGE, "the shell to own its single-instance name again")
            assert owner_process(bus, "org.mpris.MediaPlayer2.nelvmusic") == shell.pid
        finally:
            bus.close_sync(None)
        waiting.wait_until(lambda: len(session.held()) == 1, waiting.CHANGE, "the inhibitor taken back")
        assert [len(session.calls(method)) for method in ("Inhibit", "Uninhibit")] == [2, 1]
