"""A desktop portal that is installed but not running (the bus starts it on
demand, as many X11 sessions have it) is started by the shell and used for
the inhibitor and the notifications; no other service is started for it. The
test's bus starts services from a directory of the test's own."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

from harness import environment, waiting
from harness.bus import SessionBus
from test_mpris import FIRST, SECOND

PORTAL_SCRIPT = Path(__file__).parent / "harness" / "activated_portal.py"
# Services the shell may ask but must never start: a notification server and
# the session manager, installed as the portal is. Each only says it was started.
NOT_TO_START = ("org.freedesktop.Notifications", "org.gnome.SessionManager")


@pytest.fixture
def activating_bus(tmp_path):
    services = tmp_path / "services"
    services.mkdir()
    record = tmp_path / "portal-calls.jsonl"
    started = tmp_path / "started"
    (services / "portal.service").write_text(
        "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\n"
        f"Exec={sys.executable} {PORTAL_SCRIPT} {record}\n")
    for name in NOT_TO_START:
        (services / f"{name}.service").write_text(
            f"[D-BUS Service]\nName={name}\nExec=/bin/sh -c 'echo {name} >> {started}'\n")
    bus = SessionBus(tmp_path, environment.base_env(), service_dir=services)
    bus.start()
    try:
        yield bus, record, started
    finally:
        bus.stop()


def portal_calls(record):
    if not record.exists():
        return []
    return [json.loads(line) for line in record.read_text().splitlines()]


def test_an_installed_portal_is_started_and_used_and_nothing_else_is(activating_bus, launch, shell_env, site):
    bus, record, started = activating_bus
    env = dict(shell_env, DBUS_SESSION_BUS_ADDRESS=bus.address)

    def playerctl(*args):
        return subprocess.run(["playerctl", "-p", "nelvmusic", *args], capture_output=True, text=True,
                              env=dict(env, PATH="/usr/bin:/bin"), timeout=waiting.CHANGE * waiting.SCALE).stdout.strip()

    shell = launch(env=env)
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    waiting.wait_until(lambda: playerctl("metadata", "title") == FIRST[0], waiting.CHANGE, "the site's first track")
    playerctl("play")
    [(method, (window, flags, options))] = waiting.wait_until(
        lambda: [call for call in portal_calls(record) if call[0] == "Inhibit"], waiting.CHANGE,
        "an Inhibit call to the portal the bus started")
    assert (window, flags) == (f"x11:{main.xid:x}", 4)

    # Away from main (no tray on this bus: a close minimises it), a track
    # change goes to the same portal.
    main.close()
    waiting.wait_until(lambda: not main.viewable(), waiting.CHANGE, "main to go from the screen")
    playerctl("next")
    [(method, (notification_id, fields))] = waiting.wait_until(
        lambda: [call for call in portal_calls(record) if call[0] == "AddNotification"], waiting.CHANGE,
        "a notification through the portal")
    assert (notification_id, fields["title"]) == ("track", SECOND[0])
    assert not started.exists(), started.read_text()
