"""The tray's update item: a check the user starts, seen by the update channel
and answered with the update flow's dialogs."""

import re

from harness import waiting
from harness.update_server import MANIFEST_PATH
from test_tray import CHECK_UPDATES
# The update channel and the dialog reader of the update flow's tests.
from test_update import CHECK_FAILED, UP_TO_DATE


def test_check_updates_with_the_channel_down_shows_the_client_error(launch, tray_of, update_env, channel, dialogs):
    channel.stop()
    shell = launch(env=update_env)
    tray = tray_of(shell)
    shell.wait_handoff()

    tray.click(CHECK_UPDATES)
    dialog = dialogs.wait_one(shell.pid)
    assert dialog.title == "NelvMusic"
    assert re.fullmatch(re.escape(CHECK_FAILED) + r"Failed to connect to 127\.0\.0\.1 port 47812 .+", dialog.message)
    assert dialog.buttons == ["OK"]
    dialogs.answer(dialog, "Return")
    dialogs.wait_gone(shell.pid, dialog.xid)
    assert shell.running()


def test_a_second_check_while_one_is_under_way_brings_nothing_new(launch, tray_of, update_env, channel, dialogs):
    channel.answer_manifest(body={"version": "1.56.6", "url": f"{channel.origin}/packages/p", "signature": "x"})
    shell = launch(env=update_env)
    tray = tray_of(shell)
    shell.wait_handoff()
    # The silent check after the site has loaded shows nothing for the running version.
    silent = len(waiting.wait_until(lambda: channel.requests(MANIFEST_PATH), waiting.LOAD, "the silent check"))

    tray.click(CHECK_UPDATES)
    tray.click(CHECK_UPDATES)
    dialog = dialogs.wait_one(shell.pid)
    assert (dialog.title, dialog.message, dialog.buttons) == ("NelvMusic", UP_TO_DATE, ["OK"])
    waiting.holds_for(lambda: (found := dialogs.open(shell.pid)) is None or len(found) == 1, 3,
                      "one dialog: the second click came while a run was under way")
    # The first click may still find the silent run under way and join it.
    checks = len(channel.requests(MANIFEST_PATH))
    assert checks in (silent, silent + 1)
    dialogs.answer(dialog, "Return")
    dialogs.wait_gone(shell.pid, dialog.xid)

    # That run is over: the next check is a run of its own.
    tray.click(CHECK_UPDATES)
    again = dialogs.wait_one(shell.pid)
    assert again.message == UP_TO_DATE
    assert len(channel.requests(MANIFEST_PATH)) == checks + 1
    dialogs.answer(again, "Return")
    dialogs.wait_gone(shell.pid, again.xid)
    assert channel.package_requests() == []
