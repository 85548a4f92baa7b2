"""The update channel on loopback: an HTTPS server with a test CA of its own.

The test build has https://127.0.0.1:47812/nelv-stream/downloads/desktop/windows/latest.json
built in as its update endpoint. The shell checks for updates after every
finished load of the site, so the server answers the manifest with 204 (no
update) unless a test says otherwise. Clients trust it through SSL_CERT_FILE
pointing at the CA certificate made here.
"""

import base64
import http.server
import json
import ssl
import subprocess
import threading
from pathlib import Path

from harness import waiting

MANIFEST_PATH = "/nelv-stream/downloads/desktop/windows/latest.json"
PACKAGE_PREFIX = "/packages/"
DEFAULT_PORT = 47812
_CHUNK = 1 << 20


def make_test_ca(directory):
    """A CA certificate and a server certificate for 127.0.0.1 it signed; returns (ca, cert, key) paths."""
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    ca_key, ca_cert = directory / "ca.key", directory / "ca.pem"
    key, csr, cert = directory / "server.key", directory / "server.csr", directory / "server.pem"
    extensions = directory / "server.ext"
    extensions.write_text(
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=IP:127.0.0.1\n"
    )

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=60)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", ca_key, "-out", ca_cert, "-days", "2", "-subj", "/CN=NelvMusic update test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
            "-out", cert, "-days", "2", "-extfile", extensions)
    return ca_cert, cert, key


def sign(package, secret_key, comment="test release"):
    """Signs a file with the minisign CLI; gives the manifest's "signature" value (Base64 of the .minisig text)."""
    package = Path(package)
    signature = package.with_name(package.name + ".minisig")
    signature.unlink(missing_ok=True)
    subprocess.run(["minisign", "-S", "-s", str(secret_key), "-m", str(package), "-x", str(signature),
                    "-t", comment], check=True, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
    return base64.b64encode(signature.read_bytes()).decode()


class _Response:
    def __init__(self, status, body=b"", content_type="application/octet-stream", length=True, path=None,
                 stream=None, announced=None, chunked=False):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.length = length  # send Content-Length; without it the body ends with the connection
        self.path = path  # a file to stream instead of body
        # A hostile body: stream(send, stopped) sends what it likes through send(bytes) until it is done,
        # the client has gone (send raises OSError) or stopped (a threading.Event) is set; the head
        # announces `announced` as Content-Length, or is chunked, or the body ends with the connection.
        self.stream = stream
        self.announced = announced
        self.chunked = chunked


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "NelvUpdateStandIn/1"

    def log_message(self, format, *args):
        pass

    def setup(self):
        super().setup()
        self.server.channel._connection_changed(+1)

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.channel._connection_changed(-1)

    def do_GET(self):
        response = self.server.channel._record(self)
        self.send_response(response.status)
        if response.status == 204:
            self.end_headers()
            return
        if response.stream:
            self._send_stream(response)
            return
        size = response.path.stat().st_size if response.path else len(response.body)
        self.send_header("Content-Type", response.content_type)
        if response.length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            if response.path:
                with open(response.path, "rb") as source:
                    while chunk := source.read(_CHUNK):
                        self.wfile.write(chunk)
            else:
                self.wfile.write(response.body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


    def _send_stream(self, response):
        self.send_header("Content-Type", response.content_type)
        if response.announced is not None:
            self.send_header("Content-Length", str(response.announced))
        elif response.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        self.wfile.flush()

        def send(data):
            if response.chunked:
                data = b"%x\r\n%s\r\n" % (len(data), data)
            self.wfile.write(data)
            self.wfile.flush()
            self.server.channel._count_streamed(len(data))

        try:
            response.stream(send, self.server.channel._stopped)
        except (OSError, ssl.SSLError):
            pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, context, channel):
        self.channel = channel
        self._context = context
        super().__init__(("127.0.0.1", port), _Handler)

    def get_request(self):
        connection, address = self.socket.accept()
        return self._context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # clients that give up mid-handshake or mid-body are part of the tests


class UpdateServer:
    """The update channel. A manifest answer is set per test; packages are served under /packages/."""

    def __init__(self, directory, port=DEFAULT_PORT):
        self.directory = Path(directory)
        self.port = port
        self.ca_file, cert, key = make_test_ca(self.directory / "tls")
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(cert, key)
        self._lock = threading.Lock()
        self._connections = 0
        self._server = None
        self._thread = None
        self.reset()

    # Running ------------------------------------------------------------

    @property
    def origin(self):
        return f"https://127.0.0.1:{self.port}"

    @property
    def running(self):
        return self._server is not None

    def start(self):
        self._server = _Server(self.port, self._context, self)
        self._thread = threading.Thread(target=self._server.serve_forever, name="update-server", daemon=True)
        self._thread.start()

    def stop(self):
        """Closes the port: clients then find the connection refused."""
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join()
            self._server = None

    # What it answers ----------------------------------------------------

    def reset(self):
        """No update (204), no packages, no requests seen; hostile bodies still being sent stop."""
        with self._lock:
            if getattr(self, "_stopped", None):
                self._stopped.set()
            self._stopped = threading.Event()
            self._streamed = 0
            self._manifest = _Response(204)
            self._packages = {}
            self._requests = []

    def answer_manifest(self, status=200, body=b"", content_type="application/json"):
        """The manifest response: a dict is sent as JSON, bytes or str as they are."""
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        with self._lock:
            self._manifest = _Response(status, body, content_type)

    def answer_manifest_stream(self, stream, announced=None, chunked=False):
        """A hostile manifest response (see _Response.stream)."""
        with self._lock:
            self._manifest = _Response(200, content_type="application/json", stream=stream, announced=announced,
                                       chunked=chunked)

    def add_package_stream(self, name, stream, announced=None):
        """A hostile package response under /packages/<name> (see _Response.stream)."""
        with self._lock:
            self._packages[name] = _Response(200, stream=stream, announced=announced)

    def streamed(self):
        """Bytes sent by hostile bodies since the last reset."""
        with self._lock:
            return self._streamed

    def _count_streamed(self, count):
        with self._lock:
            self._streamed += count

    def offer(self, version, package_name, signature):
        """A manifest that offers `version` with the package served under that name."""
        self.answer_manifest(body={
            "version": version,
            "notes": "test release",
            "pub_date": "2025-01-01T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": self.package_url(package_name), "signature": signature}},
        })

    def package_url(self, name):
        return f"{self.origin}{PACKAGE_PREFIX}{name}"

    def add_package(self, name, path=None, body=None, status=200, length=True):
        """Serves a file (streamed from path) or bytes under /packages/<name>."""
        with self._lock:
            self._packages[name] = _Response(status, body or b"", length=length,
                                             path=Path(path) if path else None)

    def requests(self, path=None):
        with self._lock:
            return [r for r in self._requests if path is None or r["path"] == path]

    def wait_checks(self, count, timeout=waiting.LOAD):
        """Waits for `count` manifest requests and for every client to have
        closed its connection: the runs that asked are then over, so a check
        started now is a run of its own rather than one the shell drops, or
        that the user's check joins, while another is under way."""
        def over():
            with self._lock:
                asked = sum(r["path"] == MANIFEST_PATH for r in self._requests)
                return asked >= count and self._connections == 0
        waiting.wait_until(over, timeout, f"{count} update checks, answered and closed")

    def package_requests(self):
        with self._lock:
            return [r for r in self._requests if r["path"].startswith(PACKAGE_PREFIX)]

    # Handler side -------------------------------------------------------

    def _record(self, handler):
        """Records a request and picks its answer in one step: a test that has
        seen the request may change the answers without changing this one's."""
        with self._lock:
            self._requests.append({"path": handler.path, "headers": dict(handler.headers.items())})
            return self._response_for(handler.path)

    def _connection_changed(self, delta):
        with self._lock:
            self._connections += delta

    def _response_for(self, path):
        if path == MANIFEST_PATH:
            return self._manifest
        if path.startswith(PACKAGE_PREFIX):
            return self._packages.get(path[len(PACKAGE_PREFIX):], _Response(404, b"not found\n", "text/plain"))
        return _Response(404, b"not found\n", "text/plain")


_shared = None


def shared_update_server(directory):
    """The one server of this test process on the fixed port, started on first use."""
    global _shared
    if _shared is None:
        _shared = UpdateServer(directory)
        _shared.start()
    return _shared

