"""The heavy page's own server for `bench/memory_soak.py compare --page heavy`:
the page at "/" (where the shell's built-in origin points), its script with
thousands of generated functions, 30-second tones as WAV tracks, an empty
mini-player page, and what the pages report (POST /report), kept in order."""

import io
import json
import math
import struct
import threading
import time
import wave
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
TRACKS = 24
TRACK_SECONDS = 40  # longer than the page's 30 s between changes
RATE = 22050
RENDERERS = 3000
MAX_REPORT = 64 * 1024


def generated_renderers(count=RENDERERS):
    """Distinct functions, each rendering one playlist row: code a compiler
    sees once per function, not one loop run many times."""
    lines = []
    for i in range(count):
        lines.append(
            f"function r{i}(t, n) {{ const a = t.title.length * {i % 13 + 1} + n; let s = ''; "
            f"for (let k = 0; k < {i % 5 + 2}; k++) s += String.fromCharCode(1072 + (a + k * {i % 7 + 1}) % 32); "
            f"return '<li>' + t.title.slice({i % 3}, {i % 3 + 14}) + ' <i>' + s + '</i> ' + "
            f"((t.seconds + {i}) % 60) + '</li>'; }}")
    lines.append("const renderers = [" + ", ".join(f"r{i}" for i in range(count)) + "];")
    return "\n".join(lines) + "\n"


def tone(index, seconds=TRACK_SECONDS):
    frequency = 220 * 2 ** ((index % 12) / 12)
    frames = bytearray()
    for n in range(RATE * seconds):
        frames += struct.pack("<h", int(6000 * math.sin(2 * math.pi * frequency * n / RATE)))
    out = io.BytesIO()
    with wave.open(out, "wb") as writer:
        writer.setnchannels(1)
        writer.setsampwidth(2)
        writer.setframerate(RATE)
        writer.writeframes(bytes(frames))
    return out.getvalue()


class HeavyPageSite:
    def __init__(self, port):
        self.port = port
        self.origin = f"http://127.0.0.1:{port}"
        self._lock = threading.Lock()
        self._reports = []
        self._files = {
            "/": ((HERE / "page.html").read_bytes(), "text/html; charset=utf-8"),
            "/desktop/mini-player": (b"<!doctype html><title>mini</title>", "text/html; charset=utf-8"),
            "/app.js": (((HERE / "app_head.js").read_text() + generated_renderers()
                         + (HERE / "app_tail.js").read_text()).encode(), "text/javascript; charset=utf-8"),
        }
        for index in range(TRACKS):
            self._files[f"/audio/{index}.wav"] = (tone(index), "audio/wav")
        self._server = None

    def reports(self, kind=None):
        with self._lock:
            return [r for r in self._reports if kind is None or r.get("kind") == kind]

    def _record(self, report):
        report["received"] = time.time()
        with self._lock:
            self._reports.append(report)

    def start(self):
        site = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path not in site._files:
                    self._send(404, b"not found", "text/plain")
                    return
                body, kind = site._files[path]
                self._send(200, body, kind)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                if self.path != "/report" or not 0 < length <= MAX_REPORT:
                    self._send(400, b"bad report", "text/plain")
                    return
                try:
                    report = json.loads(self.rfile.read(length))
                except ValueError:
                    self._send(400, b"bad report", "text/plain")
                    return
                if isinstance(report, dict):
                    site._record(report)
                self._send(200, b"{}", "application/json")

            def _send(self, status, body, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store" if kind.startswith("text/html") else "max-age=3600")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

        self._server = ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self._server.daemon_threads = True
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
