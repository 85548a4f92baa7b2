#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a layer it may not see.

Layers, lowest first: platform (our small web-view framework) -> core
(the product's foundation) -> integration and update -> shell (the composition
root) -> main.cpp. A layer sees itself and the layers below it; integration
and update do not see each other.

A layer's pure code (core/ and every <layer>/logic/ folder) builds the pure
libraries that the unit tests and the fuzzers link without a display: it
includes neither GTK, GLib, GIO, WebKit, X11 nor libsoup, and of our own
headers only other pure ones.

    check_layers.py [SRC_DIR]
"""

import re
import sys
from pathlib import Path

# What each layer may include, by the layer of the included header.
ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "integration": {"integration", "core", "platform"},
    "update": {"update", "core", "platform"},
    "shell": {"shell", "core", "integration", "update", "platform"},
    "main": {"shell", "core", "integration", "update", "platform"},
}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r"^[ \t]*#[ \t]*include[ \t]+<([^>]+)>", re.MULTILINE)
# The toolkit's and the display's headers, by their first folder or file name.
TOOLKIT = re.compile(r"^(gtk|gdk|glib|gio|gobject|webkit2?|jsc|X11|libsoup)\b", re.IGNORECASE)


def is_pure(relative: str) -> bool:
    return relative.startswith("core/") or "/logic/" in relative


def layer_of(relative: str) -> str | None:
    """The layer a path below src/ belongs to, or None for a file outside the layers."""
    if relative == "main.cpp":
        return "main"
    top = relative.split("/", 1)[0]
    return top if top in ALLOWED and "/" in relative else None


def violations(src: Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".h", ".c", ".in"} or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        source_layer = layer_of(relative)
        if source_layer is None:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            # The build gives each layer an include root with only the layers
            # it may see; a path that climbs out of the file's folder would
            # reach past it.
            if ".." in included.split("/"):
                yield f"src/{relative}:{line}: {source_layer} may not include {included} (a path out of its folder)"
                continue
            target_layer = layer_of(included)
            if target_layer is not None and target_layer not in ALLOWED[source_layer]:
                yield f"src/{relative}:{line}: {source_layer} may not include {included} ({target_layer})"
            elif target_layer is not None and is_pure(relative) and not is_pure(included):
                yield f"src/{relative}:{line}: pure code may not include {included} (not pure)"
        if is_pure(relative):
            for match in SYSTEM_INCLUDE.finditer(text):
                if TOOLKIT.match(match.group(1)):
                    line = text.count("\n", 0, match.start()) + 1
                    yield f"src/{relative}:{line}: pure code may not include <{match.group(1)}>"


def main() -> int:
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "src"
    found = list(violations(src))
    for violation in found:
        print(violation, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
