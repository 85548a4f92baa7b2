"""A hostile or broken update channel: answers that announce or send far more
than a manifest or a package holds, channels that stall, a manifest built to
make its reader slow, an older package signed for real but offered as newer.
Each must end in a clear error (or the answer a sane channel would give) with
resident memory bounded, read from /proc while it happens.

update_driver (tests/update_driver) runs the product's check with its dialogs
(`check`) or the check, download and verification without a GUI (`download`);
the shell itself is run where its own start or download is at stake.
"""

import base64
import json
import os
import re
import subprocess
import time
from pathlib import Path

import pytest

from harness import processes, waiting
from harness.xwindows import Window
from test_update import CHECK_FAILED, DRIVER, SIGNING_KEY, UP_TO_DATE, accept_offer, make_appimage

MIB = 1 << 20
GIB = 1 << 30
LIMIT_MIB = 512


def status_kib(pid, field):
    """A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); None once the process is gone."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        return None
    return None


def drip(chunk, interval):
    """A body that sends `chunk` every `interval` seconds until stopped."""
    def stream(send, stopped):
        while not stopped.wait(interval):
            send(chunk)
    return stream


def flood(chunk=b"\0" * MIB, prefix=b""):
    """A body that sends as fast as the client reads, for ever."""
    def stream(send, stopped):
        send(prefix)
        while not stopped.is_set():
            send(chunk)
    return stream


def silence(send, stopped):
    """A body that never comes."""
    stopped.wait()


def run_download(update_env, cwd, timeout=waiting.LOAD):
    """update_driver download to its end: (exit status, the JSON it printed, its error output)."""
    result = subprocess.run([str(DRIVER), "download"], env=update_env, cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=timeout * waiting.SCALE)
    lines = result.stdout.strip().splitlines()
    return result.returncode, json.loads(lines[-1]) if lines else {}, result.stderr.strip()


class CheckDriver:
    """update_driver check: a check started by the user, with its dialogs."""

    def __init__(self, update_env, directory):
        self.log = open(Path(directory) / "driver.log", "wb")
        self.proc = subprocess.Popen([str(DRIVER), "check"], env=update_env, cwd=directory,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     start_new_session=True)

    @property
    def pid(self):
        return self.proc.pid

    def close(self):
        processes.kill_tree(self.proc)
        self.log.close()


@pytest.fixture
def check_driver(update_env, tmp_path):
    started = []

    def start():
        driver = CheckDriver(update_env, tmp_path)
        started.append(driver)
        return driver

    yield start
    for driver in started:
        driver.close()


def finish_check(dialogs, driver, timeout=waiting.START):
    """The one dialog the check shows, answered; gives its message and the driver's peak memory (KiB)."""
    dialog = dialogs.wait_one(driver.pid, timeout)
    peak = status_kib(driver.pid, "VmHWM")
    dialogs.answer(dialog, "Return")
    dialogs.wait_gone(driver.pid, dialog.xid)
    return dialog, peak


def baseline_check_peak(channel, dialogs, check_driver):
    """The driver's peak memory over a check of a small valid manifest."""
    channel.answer_manifest(body={"version": "1.56.6", "url": "https://127.0.0.1/p", "signature": "x"})
    dialog, peak = finish_check(dialogs, check_driver())
    assert dialog.message == UP_TO_DATE
    return peak


# Manifests ------------------------------------------------------------------


def nested_duplicates(size):
    """A valid manifest of about `size` bytes whose ignored member nests objects full of duplicate keys."""
    level = '{"k": 1, "k": 2, "k": 3, "k": 4, "n": '
    depth = size // (len(level) + 1)
    member = level * depth + "0" + "}" * depth
    return ('{"version": "1.56.6", "url": "https://127.0.0.1/p", "signature": "x", "extra": ' + member + "}").encode()


def test_a_manifest_built_to_make_its_reader_slow_is_read_in_linear_memory_and_time(channel, dialogs, check_driver):
    baseline = baseline_check_peak(channel, dialogs, check_driver)
    channel.answer_manifest(body=nested_duplicates(200_000))
    started = time.monotonic()
    dialog, peak = finish_check(dialogs, check_driver())
    assert dialog.message == UP_TO_DATE, "the duplicates lie in a member the reader ignores"
    assert peak - baseline < 50 * 1024, f"peak grew by {(peak - baseline) // 1024} MiB"
    # The dialog's own start is in this; the reading itself took 11 s before.
    assert time.monotonic() - started < waiting.START


@pytest.mark.parametrize("answer", [
    pytest.param(dict(announced=GIB, stream=flood(b"a" * MIB, prefix=b'{"version": "')), id="1-GiB-string"),
    pytest.param(dict(chunked=True, stream=flood(b" " * MIB, prefix=b"[")), id="endless-chunked"),
    pytest.param(dict(announced=GIB, stream=drip(b"a" * 1024, 0.5)), id="announced-only"),
])
def test_a_manifest_beyond_the_limit_is_refused_with_a_clear_error(channel, dialogs, check_driver, answer):
    baseline = baseline_check_peak(channel, dialogs, check_driver)
    channel.answer_manifest_stream(**answer)
    dialog, peak = finish_check(dialogs, check_driver())
    assert dialog.message == CHECK_FAILED + "the update manifest is larger than 1 MiB"
    assert peak - baseline < 50 * 1024, f"peak grew by {(peak - baseline) // 1024} MiB"


def test_a_dialog_shows_a_megabyte_error_text_cut_and_at_once(channel, dialogs, check_driver, x_session, tmp_path):
    # The JSON reader quotes the unterminated string whole in its error text.
    body = b'{"version": "' + b"a" * (MIB - 64)
    channel.answer_manifest(body=body)
    driver = check_driver()
    dialog = dialogs.wait_one(driver.pid, waiting.START)
    assert dialog.message.startswith(CHECK_FAILED + "error decoding response body: ")
    assert dialog.message.endswith("\u2026")
    assert len(dialog.message) < 1000
    width, height = Window(x_session, dialog.xid).size()
    assert width < 800 and height < 900, f"a readable dialog, not {width}x{height}"
    shot = tmp_path / "long-error-dialog.png"
    subprocess.run(["import", "-window", hex(dialog.xid), str(shot)], env=x_session.env, check=True, timeout=30)
    dialogs.answer(dialog, "Return")
    dialogs.wait_gone(driver.pid, dialog.xid)


def test_a_channel_that_stops_sending_ends_the_check_with_the_clients_error(channel, dialogs, check_driver):
    channel.answer_manifest_stream(announced=4096, stream=silence)
    started = time.monotonic()
    dialog, _ = finish_check(dialogs, check_driver(), timeout=120)
    assert re.fullmatch(re.escape(CHECK_FAILED) + r"Operation too slow\. Less than 1 bytes/sec transferred the "
                        r"last 60 seconds", dialog.message), dialog.message
    assert time.monotonic() - started >= 60


# Packages -------------------------------------------------------------------


def offer_stream(channel, stream, announced=None):
    # No signature is looked at: the download must fail before.
    channel.add_package_stream("hostile.AppImage", stream, announced)
    channel.offer("v1.56.7", "hostile.AppImage", "unused")


def test_a_package_announced_beyond_the_limit_is_refused_before_memory_is_taken(update_env, channel, tmp_path):
    offer_stream(channel, drip(b"\0" * 1024, 0.5), announced=6 * GIB)
    status, report, error = run_download(update_env, tmp_path)
    assert status == 1
    assert error == f"download: the update package is larger than {LIMIT_MIB} MiB"
    assert report["peak_rss_kib"] < 64 * 1024


def test_an_endless_package_is_refused_once_it_passes_the_limit(update_env, channel, tmp_path):
    offer_stream(channel, flood())
    status, report, error = run_download(update_env, tmp_path, timeout=300)
    assert status == 1
    assert error == f"download: the update package is larger than {LIMIT_MIB} MiB"
    # The limit's worth of package and the process's own memory (some tens of MiB).
    assert report["peak_rss_kib"] < (LIMIT_MIB + 128) * 1024


def test_a_shells_resident_memory_follows_the_package_bytes_received(start_program, update_env, channel, dialogs,
                                                                     tmp_path):
    # A length within the limit announced, and a trickle sent: what the shell
    # holds must follow what came, not what was announced.
    appimage = make_appimage(tmp_path, 0o755)
    offer_stream(channel, drip(b"\0" * 16384, 0.05), announced=480 * MIB)
    shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])
    accept_offer(dialogs, shell)
    before = status_kib(shell.pid, "VmRSS")
    waiting.wait_until(lambda: channel.streamed() >= 4 * MIB, 120, "4 MiB of the package sent")
    grown = status_kib(shell.pid, "VmRSS") - before
    # 4 MiB received, and at most a few steps of 8 MiB made ready ahead of them.
    assert grown < 64 * 1024, f"the shell grew by {grown // 1024} MiB after 4 MiB of the package"
    channel.reset()  # ends the trickle; the download fails and the shell shows it


def test_an_older_package_signed_for_real_cannot_pass_for_the_offered_version(update_env, channel, tmp_path):
    # minisign writes the signed file's name into the trusted comment.
    def signed_copy(name):
        package = tmp_path / name
        package.write_bytes(b"\x7fELF program " * 1000)
        signature = package.with_name(name + ".minisig")
        subprocess.run(["minisign", "-S", "-s", str(SIGNING_KEY), "-m", str(package), "-x", str(signature)],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        channel.add_package(name, path=package)
        return base64.b64encode(signature.read_bytes()).decode()

    older = signed_copy("NelvMusic-1.56.5-x86_64.AppImage")
    channel.offer("v1.56.7", "NelvMusic-1.56.5-x86_64.AppImage", older)
    status, _, error = run_download(update_env, tmp_path)
    assert (status, error) == (1, "download: The signed file NelvMusic-1.56.5-x86_64.AppImage is not version 1.56.7")

    offered = signed_copy("NelvMusic-1.56.7-x86_64.AppImage")
    channel.offer("v1.56.7", "NelvMusic-1.56.7-x86_64.AppImage", offered)
    status, report, error = run_download(update_env, tmp_path)
    assert status == 0, error
    assert report["bytes"] == len(b"\x7fELF program " * 1000)


def test_a_package_url_with_a_nul_is_refused(update_env, channel, tmp_path):
    channel.answer_manifest(body={"version": "1.56.7", "url": channel.package_url("a") + "\0https://example.org/b",
                                  "signature": "x"})
    status, _, error = run_download(update_env, tmp_path)
    assert (status, error) == (1, "check: invalid value for `url`: Malformed input to a URL function")
    assert channel.package_requests() == []


# The shell's start ----------------------------------------------------------


def test_a_fifo_in_place_of_the_window_state_file_does_not_hold_up_the_start(launch, shell_env):
    state = Path(shell_env["XDG_CONFIG_HOME"]) / "ru.nelvmusic.desktop" / ".window-state.json"
    state.parent.mkdir(parents=True, exist_ok=True)
    os.mkfifo(state)
    shell = launch()
    shell.wait_handoff()
    assert shell.running()
