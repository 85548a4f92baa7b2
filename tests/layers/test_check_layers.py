"""The layer check itself: an upward include, or a toolkit header in pure code, fails it; the
allowed edges do not."""

import subprocess
import sys
from pathlib import Path

import pytest

CHECK = Path(__file__).with_name("check_layers.py")


def run_check(src: Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True, check=False)


@pytest.mark.parametrize(
    "source, include, allowed",
    [
        ("integration/tray_menu.cpp", '"shell/setup.hpp"', False),
        ("integration/tray_menu.cpp", '"update/updater.hpp"', False),
        ("integration/tray_menu.cpp", '"../shell/setup.hpp"', False),
        ("update/updater.cpp", '"integration/bridge.hpp"', False),
        ("core/labels.hpp", '"integration/bridge.hpp"', False),
        ("platform/window.cpp", '"core/labels.hpp"', False),
        ("core/config.cpp", '"shell/setup.hpp"', False),
        ("integration/tray_menu.cpp", '"core/labels.hpp"', True),
        ("update/updater.cpp", '"platform/window.hpp"', True),
        ("shell/setup.cpp", '"update/updater.hpp"', True),
        ("main.cpp", '"shell/setup.hpp"', True),
        ("platform/window.cpp", '"generated/build_values.hpp"', True),
        ("integration/logic/reload_backoff.cpp", "<glib.h>", False),
        ("integration/logic/reload_backoff.hpp", "<gtk/gtk.h>", False),
        ("platform/logic/geometry.cpp", "<gio/gio.h>", False),
        ("platform/logic/geometry.cpp", "<webkit2/webkit2.h>", False),
        ("update/logic/http_client.cpp", "<X11/Xlib.h>", False),
        ("update/logic/http_client.cpp", "<libsoup/soup.h>", False),
        ("core/config.cpp", "<gdk/gdk.h>", False),
        ("integration/logic/load_failure.cpp", '"platform/window.hpp"', False),
        ("integration/logic/load_failure.cpp", '"platform/logic/utf8.hpp"', True),
        ("integration/logic/load_failure.cpp", '"core/config.hpp"', True),
        ("integration/logic/load_failure.cpp", "<curl/curl.h>", True),
        ("integration/site_reload.cpp", "<glib.h>", True),
    ],
)
def test_edges(tmp_path, source, include, allowed):
    file = tmp_path / source
    file.parent.mkdir(parents=True, exist_ok=True)
    file.write_text(f"#include <string>\n\n#include {include}\n")
    result = run_check(tmp_path)
    assert (result.returncode == 0) == allowed, result.stderr
    if not allowed:
        assert f"src/{source}:3: " in result.stderr and include.strip('"<>') in result.stderr


def test_the_tree_keeps_its_layers():
    result = run_check(Path(__file__).resolve().parents[2] / "src")
    assert result.returncode == 0, result.stderr
