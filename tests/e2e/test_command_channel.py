"""The page command channel as the service site meets it: every page may post to
it, and every command the site sends, granted to the shell's own pages or
not, is refused with the permission check's text."""

import re
from pathlib import Path
from urllib.parse import urlencode

import pytest

REPO = Path(__file__).resolve().parents[2]
PERMISSION_SET = REPO / "src" / "core" / "permission_set.cpp"
COMMAND_PAGE = "/static/shell-commands.html"


def granted_keys():
    """The keys the shell grants its own pages in `main`, as its source lists them."""
    return re.findall(r'"(plugin:[a-z_]+\|[a-z_]+)"', PERMISSION_SET.read_text())


OTHER_KEYS = [
    "plugin:window|close",  # core commands outside the default sets
    "plugin:window|set_title",
    "plugin:webview|set_webview_zoom",
    "plugin:window-state|save_window_state",  # the desktop-integration services
    "plugin:updater|check",
    "plugin:dialog|message",
    "plugin:global-shortcut|register",
    "plugin:process|exit",
    "plugin:autostart|enable",
    "plugin:Window|title",  # granted keys, but for the letter case and spacing
    "plugin:app|VERSION",
    " plugin:app|version",
    "plugin:app|nonexistent",
    "",
]


def send_from_page(site, page_path, keys):
    """Makes the site's page at page_path post each key to the channel; returns the page's report."""
    site.command("navigate", page_path, url=f"{COMMAND_PAGE}?{urlencode([('cmd', key) for key in keys])}")
    (report,) = site.wait_events("shell_commands", COMMAND_PAGE)
    return report


@pytest.mark.parametrize("page_path", ["/", "/desktop/mini-player"], ids=["main", "mini-player"])
def test_the_service_site_is_refused_every_command(shell, site, page_path):
    keys = granted_keys()
    assert len(keys) == 92 and len(set(keys)) == 92
    shell.wait_handoff()
    site.wait_events("load", page_path)

    report = send_from_page(site, page_path, keys + OTHER_KEYS)
    assert report["channel"], "the channel is there for every page"
    assert [result["key"] for result in report["results"]] == keys + OTHER_KEYS
    for result in report["results"]:
        assert result == {
            "key": result["key"],
            "ok": False,
            "error": f"Command {result['key']} not allowed by ACL",
            "errorType": "object",
        }
    assert shell.running()
