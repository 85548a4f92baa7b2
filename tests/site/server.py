#!/usr/bin/python3
"""The stand-in NelvMusic service site: a small real player page served on loopback.

Run it by hand with `python3 tests/site/server.py --port 47811`; the end-to-end
tests run the same server in-process and read what the pages reported through
SiteServer.state.

Pages:   /  (the player), /desktop/mini-player, /frame (embedded by the player
         when the `frame` knob is on), /session (a page with only the standard
         media session, no desktop bridge), /static/<file>, /audio/<track>.wav (what the
         player's audio element plays when the `audio_element` knob is on)
API:     POST /api/report     a page reports an event (JSON object)
         GET  /api/events     every event so far (JSON list; ?type= filters)
         POST /api/reset      forget events, knobs and commands; let held pages through
         POST /api/config     {"path": "/", <knob>: <value>, ...}
         POST /api/release    let held page loads through
         POST /api/command    {"path": "/", "command": "reload" | "navigate" | "define_bridge", "args": {}}
         GET  /api/commands?path=/&after=N   long-poll of the pages for commands
Knobs may also be given per request in the page's query string, e.g. /?bridge=0&delay_ms=500.
"""

import argparse
import array
import html
import http.server
import json
import math
import os
import signal
import struct
import sys
import threading
import time
import zlib
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from site_state import DEFAULT_KNOBS, KnobError, SiteState

STATIC_DIR = Path(__file__).resolve().parent / "static"
DEFAULT_PORT = 47811

PAGES = {
    "/": "player.html",
    "/desktop/mini-player": "mini-player.html",
    "/frame": "frame.html",
    # A page with the standard media session and no desktop bridge.
    "/session": "session.html",
}

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".png": "image/png",
    ".wav": "audio/wav",
}

MAX_BODY = 64 * 1024

# Covers a careless or hostile site might declare: one larger than a desktop
# client should take, one that arrives too slowly to wait for, one that is no
# picture, one whose picture is far larger than its file, and one that
# redirects to the address in its query's "to".
ODD_COVERS = {"/covers/large.png", "/covers/slow.png", "/covers/garbage.png", "/covers/huge.png", "/covers/away",
              "/covers/picture.png"}
ODD_COVER_SECONDS = 8

# The audio element's tracks: long enough that nothing ends on its own between
# two track changes a caller makes, small enough to generate at once.
AUDIO_SECONDS = 90
AUDIO_RATE = 22050
AUDIO_TRACKS = 4  # as many as tracks.js lists
_audio_cache = {}
_audio_lock = threading.Lock()


def _audio_wav(index):
    """A mono 16-bit WAV of an arpeggio of its own per track, made once."""
    with _audio_lock:
        if index not in _audio_cache:
            note_samples = AUDIO_RATE // 4
            bar = array.array("h")
            for step in range(8):
                frequency = 220.0 * 2 ** ((3 * index + (0, 4, 7, 12, 16, 12, 7, 4)[step]) / 12)
                for n in range(note_samples):
                    fade = min(1.0, n / 200, (note_samples - n) / 200)
                    bar.append(int(6000 * fade * math.sin(2 * math.pi * frequency * n / AUDIO_RATE)))
            samples = bar.tobytes() * (AUDIO_SECONDS * AUDIO_RATE // len(bar) + 1)
            samples = samples[:AUDIO_SECONDS * AUDIO_RATE * 2]
            header = b"RIFF" + (36 + len(samples)).to_bytes(4, "little") + b"WAVEfmt " + \
                (16).to_bytes(4, "little") + (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + \
                AUDIO_RATE.to_bytes(4, "little") + (2 * AUDIO_RATE).to_bytes(4, "little") + \
                (2).to_bytes(2, "little") + (16).to_bytes(2, "little") + b"data" + len(samples).to_bytes(4, "little")
            _audio_cache[index] = header + samples
        return _audio_cache[index]


def png_picture(side):
    """A black square PNG of `side` pixels a side. The rows of a side too large to make are only begun:
    a decoder learns the size from the header before it reads them."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"\0" * ((side * 3 + 1) * side if side <= 4096 else 4096)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def _query_knobs(query):
    """Turns ?bridge=0&delay_ms=500 into typed knob values."""
    knobs = {}
    for name, values in parse_qs(query).items():
        if name not in DEFAULT_KNOBS or name in ("hold", "bridge_methods"):
            raise KnobError(f"knob {name!r} cannot be set in the query")
        raw = values[-1]
        if isinstance(DEFAULT_KNOBS[name], bool):
            if raw not in ("0", "1", "true", "false"):
                raise KnobError(f"knob {name!r} takes 0 or 1")
            knobs[name] = raw in ("1", "true")
        else:
            try:
                knobs[name] = int(raw)
            except ValueError:
                raise KnobError(f"knob {name!r} takes a number") from None
    return knobs


class SiteHandler(http.server.BaseHTTPRequestHandler):
    server_version = "NelvStandIn/1"
    # Set on the server object: the shared SiteState and whether to log requests.
    state: SiteState

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    # Responses ----------------------------------------------------------

    def _send(self, status, body, content_type):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _send_json(self, value, status=200):
        self._send(status, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8")

    def _send_error_text(self, status, text):
        self._send(status, text + "\n", "text/plain; charset=utf-8")

    def _read_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        if not 0 <= length <= MAX_BODY:
            raise ValueError("body too large")
        raw = self.rfile.read(length) if length else b"{}"
        value = json.loads(raw)
        if not isinstance(value, dict):
            raise ValueError("body must be a JSON object")
        return value

    # Dispatch -----------------------------------------------------------

    def do_GET(self):
        url = urlsplit(self.path)
        state = self.server.state
        if url.path == "/api/events":
            kind = parse_qs(url.query).get("type", [None])[-1]
            self._send_json(state.events(kind=kind))
        elif url.path == "/api/commands":
            self._long_poll(parse_qs(url.query))
        elif url.path in PAGES:
            self._page(url)
        elif url.path.startswith("/static/"):
            self._static(url.path[len("/static/"):])
        elif url.path.startswith("/audio/"):
            self._audio(url.path[len("/audio/"):])
        elif url.path in ODD_COVERS:
            self._odd_cover(url)
        else:
            self._record_request(url)
            self._send_error_text(404, "not found")

    do_HEAD = do_GET

    def do_POST(self):
        url = urlsplit(self.path)
        state = self.server.state
        try:
            body = self._read_json()
            if url.path == "/api/report":
                state.record(body)
            elif url.path == "/api/reset":
                state.reset()
            elif url.path == "/api/config":
                path = body.pop("path", "/")
                state.configure(path, **body)
            elif url.path == "/api/release":
                state.release()
            elif url.path == "/api/command":
                args = body.get("args", {})
                if not isinstance(args, dict) or not isinstance(body.get("command"), str):
                    raise ValueError("a command needs a name and an args object")
                state.command(body.get("path", "/"), body["command"], **args)
            else:
                self._send_error_text(404, "not found")
                return
        except (ValueError, KnobError) as error:
            self._send_error_text(400, str(error))
            return
        self._send_json({"ok": True})

    # Handlers -----------------------------------------------------------

    def _record_request(self, url):
        self.server.state.record({"type": "request", "method": self.command, "path": url.path, "query": url.query})

    def _page(self, url):
        state = self.server.state
        self._record_request(url)
        try:
            knobs = state.knobs_for(url.path, _query_knobs(url.query))
        except KnobError as error:
            self._send_error_text(400, str(error))
            return
        if knobs["hold"]:
            state.wait_for_release()
        if knobs["delay_ms"]:
            time.sleep(knobs["delay_ms"] / 1000)
        if knobs["status"] != 200:
            self._send(knobs["status"], f"<!doctype html><title>{knobs['status']}</title><h1>Ошибка {knobs['status']}</h1>", CONTENT_TYPES[".html"])
            return
        site = {
            "path": url.path,
            "bridge": knobs["bridge_methods"] if knobs["bridge"] else None,
            "frame": knobs["frame"],
            "audioElement": {"seconds": AUDIO_SECONDS, "preload": knobs["audio_preload"]}
            if knobs["audio_element"] else None,
            "autoplaySeconds": knobs["autoplay_seconds"],
            # Commands posted after this page was served reach it, even those
            # posted before its long-poll starts.
            "commandsAfter": state.command_seq() if knobs["command_channel"] else None,
            "lightScheme": knobs["light_scheme"],
        }
        page = (STATIC_DIR / PAGES[url.path]).read_text(encoding="utf-8")
        page = page.replace("{{SITE}}", html.escape(json.dumps(site), quote=True))
        self._send(200, page, CONTENT_TYPES[".html"])

    def _static(self, name):
        # Only plain file names of the static directory: no sub-directories, no way out.
        candidate = STATIC_DIR / name
        if "/" in name or name.startswith(".") or not candidate.is_file() or candidate.suffix not in CONTENT_TYPES:
            self._send_error_text(404, "not found")
            return
        self._send(200, candidate.read_bytes(), CONTENT_TYPES[candidate.suffix])

    def _odd_cover(self, url):
        self._record_request(url)
        if url.path == "/covers/away":
            self.send_response(302)
            self.send_header("Location", parse_qs(url.query).get("to", ["/"])[-1])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/covers/large.png":
            body = png_picture(64) + b"\0" * (2 << 20)
        elif url.path == "/covers/slow.png":
            time.sleep(ODD_COVER_SECONDS)
            body = png_picture(64)
        elif url.path == "/covers/huge.png":
            body = png_picture(200000)
        elif url.path == "/covers/picture.png":
            body = png_picture(2048)
        else:
            body = b"\x89PNG\r\n\x1a\n" + os.urandom(4096)
        self._send(200, body, CONTENT_TYPES[".png"])

    def _audio(self, name):
        stem, dot, suffix = name.partition(".")
        if not (stem.isdigit() and dot and suffix == "wav" and int(stem) < AUDIO_TRACKS):
            self._send_error_text(404, "not found")
            return
        self._record_request(urlsplit(self.path))
        data = _audio_wav(int(stem))
        # Media players read a track in ranges, as a streaming service serves it.
        first, last = 0, len(data) - 1
        wanted = self.headers.get("Range", "")
        ranged = wanted.startswith("bytes=") and "," not in wanted
        if ranged:
            start, _, end = wanted[len("bytes="):].partition("-")
            try:
                first = int(start) if start else len(data) - int(end)
                last = min(int(end), last) if start and end else last
            except ValueError:
                first = -1
            if not 0 <= first <= last:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{len(data)}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", CONTENT_TYPES[".wav"])
        self.send_header("Accept-Ranges", "bytes")
        if ranged:
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
        self.send_header("Content-Length", str(last - first + 1))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data[first:last + 1])

    def _long_poll(self, query):
        try:
            path = query.get("path", ["/"])[-1]
            after = int(query.get("after", ["0"])[-1])
        except ValueError:
            self._send_error_text(400, "after must be a number")
            return
        self._send_json(self.server.state.commands_after(path, after))


class _HttpServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def handle_error(self, request, client_address):
        # A page that goes away mid-answer (a reload, a killed shell) is normal here.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class SiteServer:
    """The site on host:port, serving from a thread; stop() closes the port."""

    def __init__(self, port=DEFAULT_PORT, host="127.0.0.1", verbose=False):
        self.host = host
        self.port = port
        self.verbose = verbose
        self.state = SiteState()
        self._httpd = None
        self._thread = None

    @property
    def origin(self):
        return f"http://{self.host}:{self.port}"

    def start(self):
        self.state.reopen()
        httpd = _HttpServer((self.host, self.port), SiteHandler)
        httpd.state = self.state
        httpd.verbose = self.verbose
        self._httpd = httpd
        self._thread = threading.Thread(target=httpd.serve_forever, name="stand-in-site", daemon=True)
        self._thread.start()

    def stop(self):
        if self._httpd is None:
            return
        self.state.close()
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join()
        self._httpd = None
        self._thread = None

    @property
    def running(self):
        return self._httpd is not None


def main(argv):
    parser = argparse.ArgumentParser(description="Serve the stand-in NelvMusic site on loopback.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=int(os.environ.get("NELV_SITE_PORT", DEFAULT_PORT)))
    parser.add_argument("--quiet", action="store_true", help="do not log requests")
    args = parser.parse_args(argv)

    site = SiteServer(port=args.port, host=args.host, verbose=not args.quiet)
    try:
        site.start()
    except OSError as error:
        print(f"cannot serve on {args.host}:{args.port}: {error}", file=sys.stderr)
        return 1
    print(f"stand-in site on {site.origin}/", flush=True)
    stop = threading.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: stop.set())
    stop.wait()
    site.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
