"""A page's request for a new window: the shell never opens a second web view;
a link the site's page marks to open elsewhere, clicked by the user, opens in
the user's browser (a recording stand-in registered as the desktop's handler
of http and https addresses); a pop-up opened by script alone opens nothing."""

import os
import textwrap

from harness import waiting

TARGET = "https://example.org/artist?id=7&from=nelv"


def install_browser(env, tmp_path):
    """Registers a recording browser as the default handler of web addresses,
    as a desktop's settings do (a desktop file and mimeapps.list); returns the
    file it writes each address it is given to."""
    record = tmp_path / "browser.log"
    program = tmp_path / "browser"
    program.write_text(textwrap.dedent(f"""\
        #!/bin/sh
        printf '%s\\n' "$@" >>'{record}'
        """))
    program.chmod(0o755)
    applications = env["XDG_DATA_HOME"] + "/applications"
    os.makedirs(applications, exist_ok=True)
    with open(f"{applications}/recording-browser.desktop", "w") as entry:
        entry.write(textwrap.dedent(f"""\
            [Desktop Entry]
            Type=Application
            Name=Recording browser
            Exec={program} %u
            MimeType=x-scheme-handler/http;x-scheme-handler/https;
            """))
    with open(env["XDG_CONFIG_HOME"] + "/mimeapps.list", "w") as defaults:
        defaults.write("[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
                       "x-scheme-handler/https=recording-browser.desktop\n")
    return record


def opened(record):
    return record.read_text().splitlines() if record.exists() else []


def test_a_clicked_link_opens_in_the_browser_and_a_script_pop_up_opens_nothing(launch, shell_env, site, x_session,
                                                                             tmp_path):
    record = install_browser(shell_env, tmp_path)
    shell = launch()
    main = shell.wait_handoff()
    site.wait_events("load", "/")

    site.command("open_window", url=TARGET)
    site.wait_events("command")
    waiting.holds_for(lambda: not opened(record), 3, "nothing opened for a pop-up")

    site.command("blank_link", url=TARGET)
    site.wait_events("blank_link_ready")
    (x, y), (width, height) = main.position(), main.size()
    x_session.click(x + width // 2, y + height // 2)
    site.wait_events("blank_link_clicked")
    assert waiting.wait_until(lambda: opened(record), waiting.CHANGE, "the browser to be given the address") == \
        [TARGET]
    assert shell.window("main").xid == main.xid and main.viewable(), "main keeps the site"
    assert loads_of_main(site) == 1, "main did not navigate away"


def loads_of_main(site):
    return len(site.events("load", "/"))
