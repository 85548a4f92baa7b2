"""The update check against a hostile update channel on loopback: a stalled
answer, one that trickles a byte at a time, a Content-Length shorter or longer
than the body, a certificate for another host name, a gzip-encoded body and a
redirect to plain http. Each ends in the right error dialog (the stall once
the server lets go) and the windows keep answering throughout. A genuine offer
whose package answer lies about its length installs nothing: the AppImage
stays as it was.

The hostile server takes the update channel's port and certificate authority;
it answers the manifest request of each check the way the case says."""

import gzip
import json
import socket
import ssl
import subprocess
import threading
import time

import pytest

from harness import waiting
from harness.update_server import DEFAULT_PORT, MANIFEST_PATH, sign
from test_tray import CHECK_UPDATES, MINI_PLAYER
from test_update import (CHECK_FAILED, SIGNING_KEY, UP_TO_DATE, accept_offer, expect_install_failed, file_state,
                         leftovers, make_appimage, new_release)

MANIFEST = json.dumps({"version": "1.56.6", "url": "https://127.0.0.1/packages/p", "signature": "s"}).encode()
BODY_NOT_JSON = CHECK_FAILED + "error decoding response body: "


def response(body, status="200 OK", headers=()):
    head = [f"HTTP/1.1 {status}", "Content-Type: application/json", "Connection: close", *headers]
    if not any(h.lower().startswith("content-length:") for h in headers):
        head.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(head) + "\r\n\r\n").encode() + body


class HostileChannel:
    """A TLS server on the channel's port; `behave` answers each request."""

    def __init__(self, cert, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        # Answers a request: behave(connection, path).
        self.behave = lambda connection, path: connection.sendall(response(b"", "204 No Content"))
        self.release = threading.Event()  # lets a stalled answer go
        self.connections = 0
        self.requests = 0
        self._listener = socket.create_server(("127.0.0.1", DEFAULT_PORT), reuse_port=False)
        self._listener.settimeout(0.2)
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._serve, name="hostile-channel", daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopping.is_set():
            try:
                raw, _ = self._listener.accept()
            except OSError:
                continue
            self.connections += 1
            threading.Thread(target=self._answer, args=(raw,), daemon=True).start()

    def _answer(self, raw):
        raw.settimeout(None)
        try:
            with self.context.wrap_socket(raw, server_side=True) as connection:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = connection.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                path = request.split(b" ")[1].decode()
                if path == MANIFEST_PATH:
                    self.requests += 1
                self.behave(connection, path)
        except (OSError, ssl.SSLError):
            pass  # the client gave up or refused us: that is what these cases are about

    def stop(self):
        self.release.set()
        self._stopping.set()
        self._thread.join()
        self._listener.close()


def server_certificate(directory, ca_directory, subject_alt_name):
    """A certificate for `subject_alt_name`, signed by the channel's test CA."""
    directory.mkdir(parents=True, exist_ok=True)
    key, csr, cert, ext = (directory / name for name in ("key.pem", "req.csr", "cert.pem", "ext.cnf"))
    ext.write_text(f"basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n"
                   f"subjectAltName={subject_alt_name}\n")
    for args in (["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                  "-out", csr, "-subj", "/CN=update channel"],
                 ["x509", "-req", "-in", csr, "-CA", ca_directory / "ca.pem", "-CAkey", ca_directory / "ca.key",
                  "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext]):
        subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=60)
    return cert, key


@pytest.fixture
def hostile(channel, tmp_path):
    """The hostile channel in place of the real one, with a certificate for 127.0.0.1."""
    channel.stop()
    ca_directory = channel.ca_file.parent
    server = HostileChannel(*server_certificate(tmp_path / "good", ca_directory, "IP:127.0.0.1"))
    server.ca_directory = ca_directory
    yield server
    server.stop()


@pytest.fixture
def checking(launch, tray_of, update_env, dialogs, hostile):  # noqa: F811
    """A running shell whose silent check is done; check() runs one from the tray and gives its dialog text."""
    shell = launch(env=update_env)
    tray = tray_of(shell)
    shell.wait_handoff()
    waiting.wait_until(lambda: hostile.requests >= 1, waiting.LOAD, "the silent check")

    def keeps_answering():
        """The GUI thread still works: the mini-player shows and hides from the tray."""
        for shown in (True, False):
            tray.click(MINI_PLAYER)
            waiting.wait_until(lambda: (w := shell.window("mini-player")) is not None and w.viewable() == shown,
                               waiting.CHANGE, f"the mini-player to {'show' if shown else 'hide'}")

    def check(while_waiting=None):
        asked = hostile.connections
        tray.click(CHECK_UPDATES)
        waiting.wait_until(lambda: hostile.connections > asked, waiting.CHANGE, "the check to reach the channel")
        if while_waiting:
            while_waiting()
        dialog = dialogs.wait_one(shell.pid)
        dialogs.answer(dialog, "Return")
        dialogs.wait_gone(shell.pid, dialog.xid)
        assert shell.running()
        return dialog.message

    check.keeps_answering = keeps_answering
    check.dialogs = lambda: dialogs.open(shell.pid)
    return check


def trickle(connection, path):
    for byte in response(MANIFEST):
        connection.sendall(bytes([byte]))
        time.sleep(0.01)


def test_each_hostile_answer_ends_in_its_error(checking, hostile):
    cases = [
        ("trickled a byte at a time", trickle, lambda message: message == UP_TO_DATE),
        ("Content-Length shorter than the body",
         lambda c, path: c.sendall(response(MANIFEST, headers=[f"Content-Length: {len(MANIFEST) // 2}"])),
         lambda message: message.startswith(BODY_NOT_JSON)),
        ("Content-Length longer than the body",
         lambda c, path: c.sendall(response(MANIFEST, headers=[f"Content-Length: {len(MANIFEST) + 100}"])),
         lambda message: message.startswith(CHECK_FAILED) and "100 bytes remaining" in message),
        ("gzip-encoded body",
         lambda c, path: c.sendall(response(gzip.compress(MANIFEST), headers=["Content-Encoding: gzip"])),
         lambda message: message.startswith(BODY_NOT_JSON)),
    ]
    seen = {}
    for name, behave, expected in cases:
        hostile.behave = behave
        message = checking(while_waiting=checking.keeps_answering if behave is trickle else None)
        seen[name] = message
        assert expected(message), f"{name}: {message!r}"
    print(json.dumps(seen, indent=2, ensure_ascii=False))


def test_a_stalled_answer_shows_its_error_once_the_server_lets_go(checking, hostile):
    def stall(connection, path):
        hostile.release.wait()  # then the connection closes without an answer

    hostile.behave = stall

    def while_stalled():
        checking.keeps_answering()
        assert not checking.dialogs(), "no dialog while the answer is pending"
        hostile.release.set()

    message = checking(while_waiting=while_stalled)
    print(message)
    assert message.startswith(CHECK_FAILED) and message != CHECK_FAILED


def test_a_certificate_for_another_host_is_refused(checking, hostile, tmp_path):
    cert, key = server_certificate(tmp_path / "other", hostile.ca_directory, "DNS:updates.example.org")
    hostile.context.load_cert_chain(cert, key)
    hostile.behave = lambda c, path: c.sendall(response(MANIFEST))
    message = checking()
    print(message)
    assert message.startswith(CHECK_FAILED) and "127.0.0.1" in message and "certificate" in message


def test_a_redirect_to_plain_http_is_refused(checking, hostile):
    plain = socket.create_server(("127.0.0.1", 0))
    port = plain.getsockname()[1]

    def serve_plain():
        connection, _ = plain.accept()
        with connection:
            connection.recv(4096)
            connection.sendall(response(MANIFEST))

    threading.Thread(target=serve_plain, daemon=True).start()
    hostile.behave = lambda c, path: c.sendall(response(b"", "302 Found",
                                                        [f"Location: http://127.0.0.1:{port}{MANIFEST_PATH}"]))
    try:
        message = checking()
    finally:
        plain.close()
    print(message)
    assert message.startswith(CHECK_FAILED), message


def test_a_hostile_package_download_installs_nothing(start_program, update_env, site, hostile, dialogs, tmp_path):
    # The offer is genuine; only the package's answer lies about its length.
    appimage = make_appimage(tmp_path, 0o751)
    before = file_state(appimage)
    release = new_release(appimage, tmp_path)
    package = release.read_bytes()
    offer = json.dumps({"version": "1.56.7", "platforms": {"linux-x86_64": {
        "url": f"https://127.0.0.1:{DEFAULT_PORT}/packages/release", "signature": sign(release, SIGNING_KEY)}}})
    cases = [
        ("Content-Length shorter than the package", f"Content-Length: {len(package) // 2}",
         "The signature verification failed"),
        ("Content-Length longer than the package", f"Content-Length: {len(package) + 100}",
         "transfer closed with 100 bytes remaining to read"),
    ]
    shell = None
    for name, length, text in cases:
        def behave(connection, path, length=length):
            body = offer.encode() if path == MANIFEST_PATH else package
            connection.sendall(response(body, headers=[length] if body is package else []))

        hostile.behave = behave
        if shell is None:
            shell = start_program(appimage, dict(update_env, APPIMAGE=str(appimage)), [])
        else:
            loads = len(site.events("load", "/"))
            site.command("reload")  # the next silent check offers the release again
            site.wait_events("load", "/", count=loads + 1)
        accept_offer(dialogs, shell)
        expect_install_failed(dialogs, shell, text)
        assert file_state(appimage) == before, name
        assert leftovers(update_env["TMPDIR"], update_env["XDG_CACHE_HOME"]) == [], name
    assert shell.running()
