"""An installed deb updates itself, as on a user's machine: the test build's
deb installed with dpkg and started from /usr/bin; the loopback channel offers
the next version's signed deb through a manifest that packaging/make_manifest.py
wrote; the user asks from the tray and answers Yes; the privilege chain
installs the package and the program restarts as the new version.

These tests change the system's package database, so they run only as root,
and they remove the package whatever happens. pkexec cannot work without a
polkit agent: a stand-in on PATH records its arguments and fails as pkexec
then does, so the chain goes on to sudo, which root may use."""

import os
import shlex
import subprocess
from pathlib import Path

import pytest

from harness import processes, waiting
from harness.shell import Shell
from package_builds import (EXECUTABLE, NEXT_BUILD, ONE_AT_A_TIME, PACKAGE, SHELL_MODULE, build_next_version,
                            build_packages, deb_members, markers, release_manifest)
from test_tray import CHECK_UPDATES
from test_update import OFFER_TITLE, offer_text

pytestmark = [pytest.mark.skipif(os.geteuid() != 0, reason="installs packages with dpkg: root only"), ONE_AT_A_TIME]

NEXT_VERSION = "1.56.7"
INSTALLED = Path("/usr/bin") / PACKAGE
# dpkg runs the triggers of the icon theme, the menu and the manual pages.
INSTALL = 120.0


@pytest.fixture(scope="module")
def debs(tmp_path_factory):
    """(the test build's deb, the same program's deb as the next version)."""
    directory = tmp_path_factory.mktemp("debs")
    current = build_packages(directory / "current", kinds=("deb",))["deb"]
    return current, build_next_version(NEXT_BUILD, directory / "next", NEXT_VERSION)


def package_status():
    """(Status, Version) as dpkg -s reports them; None for a package dpkg does not know."""
    result = subprocess.run(["dpkg", "-s", PACKAGE], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        return None
    fields = dict(line.split(": ", 1) for line in result.stdout.splitlines() if ": " in line and line[0] != " ")
    return fields.get("Status"), fields.get("Version")


def installed_programs():
    """Live processes running the installed executable, the replaced one included."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
            with open(f"/proc/{entry}/stat", "rb") as stat:
                state = stat.read().rsplit(b")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if exe.removesuffix(" (deleted)") == str(INSTALLED) and state != b"Z":
            found.append(int(entry))
    return found


def stop_installed_programs():
    for pid in installed_programs():
        for victim in [pid, *processes.descendants(pid)]:
            try:
                os.kill(victim, 9)
            except ProcessLookupError:
                pass
    waiting.wait_until(lambda: not installed_programs(), waiting.CHANGE, "the installed program to end")


def remove_package():
    subprocess.run(["dpkg", "--purge", PACKAGE], capture_output=True, timeout=INSTALL, check=True)


@pytest.fixture
def installed(debs):
    """The test build's deb installed with dpkg -i; purged afterwards, whatever happened."""
    stop_installed_programs()
    remove_package()  # a run cut short may have left it
    subprocess.run(["dpkg", "-i", str(debs[0])], capture_output=True, timeout=INSTALL, check=True)
    try:
        yield
    finally:
        stop_installed_programs()
        remove_package()
        assert package_status() is None or package_status()[0].endswith("not-installed")
        assert not INSTALLED.exists()


def pkexec_stand_in(directory, record):
    """A pkexec that writes its arguments to record, one a line, and fails as
    pkexec does when no authentication agent answers; and the user, who then
    types a password into the dialog that asks for it (zenity, on the machine
    wherever GNOME's packages are), for the real sudo."""
    directory.mkdir()
    script = directory / "pkexec"
    script.write_text("#!/bin/sh\n"
                      f"printf '%s\\n' \"$@\" > {shlex.quote(str(record))}\n"
                      "echo 'Error executing command as another user: No authentication agent found.' >&2\n"
                      "exit 127\n")
    script.chmod(0o755)
    for dialog in ("zenity", "kdialog"):
        (directory / dialog).write_text("#!/bin/sh\necho 'the password'\n")
        (directory / dialog).chmod(0o755)
    return directory


def test_installed_deb_updates_itself_from_the_tray_and_restarts_as_the_new_version(
        installed, debs, update_env, channel, dialogs, tray_of, windows, x_session, site, tmp_path):
    following = debs[1]
    assert package_status() == ("install ok installed", "1.56.6")
    record = tmp_path / "pkexec-arguments"
    env = dict(update_env, PATH=f"{pkexec_stand_in(tmp_path / 'bin', record)}:{update_env['PATH']}")
    manifest = release_manifest(following, NEXT_VERSION, channel)
    assert list(manifest["platforms"]) == ["linux-x86_64-deb"]

    workdir = tmp_path / "installed"
    workdir.mkdir()
    shell = Shell(INSTALLED, env, workdir, windows)
    try:
        tray = tray_of(shell)
        main = shell.wait_handoff()
        # The menu entry's Exec and StartupWMClass name the window's class.
        window = x_session.display.create_resource_object("window", main.xid)
        assert window.get_wm_class() == (PACKAGE, "NelvMusic")
        # The user's check would join the silent one while it is under way.
        channel.wait_checks(1)

        channel.answer_manifest(body=manifest)
        tray.click(CHECK_UPDATES)
        offer = dialogs.wait_one(shell.pid)
        assert (offer.title, offer.message, offer.buttons) == (OFFER_TITLE, offer_text(NEXT_VERSION), ["No", "Yes"])
        dialogs.answer(offer, "alt+y")
        assert shell.wait_exit(INSTALL) == 0

        restarted = waiting.wait_until(lambda: [pid for pid in installed_programs() if pid != shell.pid],
                                       waiting.START, "the restarted program")
        assert len(restarted) == 1
        assert package_status() == ("install ok installed", NEXT_VERSION)
        running = Path(f"/proc/{restarted[0]}/exe").read_bytes()
        assert running == deb_members(following)[EXECUTABLE][1]
        module = Path("/", SHELL_MODULE).read_bytes()
        assert module == deb_members(following)[SHELL_MODULE][1]
        assert markers(module) == ["DEB"]
        waiting.wait_until(lambda: (window := windows.find("main", restarted[0])) and window.viewable(),
                           waiting.LOAD, "the new version's main window")

        # pkexec was asked first, with the package file in a directory of its own under TMPDIR, which is gone.
        tool, option, package = record.read_text().splitlines()
        assert (tool, option, Path(package).name) == ("dpkg", "-i", "package.deb")
        assert Path(package).parent.parent == Path(update_env["TMPDIR"]) and "deb" in Path(package).parent.name
        assert list(Path(update_env["TMPDIR"]).iterdir()) == []
    finally:
        shell.kill()
        stop_installed_programs()

    subprocess.run(["dpkg", "-r", PACKAGE], capture_output=True, timeout=INSTALL, check=True)
    for path in (INSTALLED, Path(f"/usr/share/applications/{PACKAGE}.desktop"),
                 Path(f"/usr/share/icons/hicolor/256x256/apps/{PACKAGE}.png")):
        assert not path.exists(), f"{path} is left after dpkg -r"
