#!/usr/bin/env python3
"""Writes fuzz/seeds/<harness>/: the cases of the unit tests, and for the tar
walk small gzip tar packages of every entry kind. Run it again after adding a
case; the fuzzers start from what it writes."""

import base64
import gzip
import io
import pathlib
import tarfile

here = pathlib.Path(__file__).resolve().parent
data = here.parent / "tests" / "unit" / "data" / "update"
seeds = here / "seeds"

URL = "https://u.example/a"
RECORD = ('{"width": 800, "height": 600, "x": 10, "y": 20, "prev_x": 0, "prev_y": 0, '
          '"maximized": false, "visible": true, "decorated": true, "fullscreen": false}')

cases = {
    "manifest": [
        '{"version": "v1.56.7", "notes": "n", "pub_date": "2024-05-01T12:30:00Z", '
        '"platforms": {"linux-x86_64-appimage": {"url": "%s", "signature": "s"}, '
        '"linux-x86_64": {"url": "%s", "signature": "s"}}}' % (URL, URL),
        '{"name": "1.56.7", "url": "%s", "signature": "s"}' % URL,
        '{}',
        '{"version": "1.56.7"}',
        '{"version": "1.56.7", "url": "%s"}' % URL,
        '{"version": "1.56.7", "version": "1.56.8", "url": "%s", "signature": "s"}' % URL,
        '{"version": "1.56.7", "platforms": {"linux-x86_64": {"url": null, "signature": "s"}}}',
        '{"version": "1.56.7", "pub_date": "2024-05-01 12:30:00Z", "url": "%s", "signature": "s"}' % URL,
        '{"version": 156, "url": "/NelvMusic.AppImage", "signature": "s"}',
        '["1.56.7"]',
        '<html>Not found</html>',
        '{"version": "1.56.7"',
        '9206E699999',
        '{"version": "1.56.7", "notes": -1e999}',
    ],
    "window_state": [
        '{}',
        '{"main": %s, "mini-player": %s}' % (RECORD, RECORD.replace('800', '4294967295')),
        '{"main": %s}' % RECORD.replace(', "fullscreen": false', ''),
        '{"main": %s}' % RECORD.replace('"x": 10', '"x": -2147483648, "extra": [1, {"a": null}]'),
        '{"main": [1, 2]}',
        '{"main": %s, "main": %s}' % (RECORD, RECORD),
        '{"main": %s}' % RECORD.replace('"width": 800', '"width": 800.5'),
    ],
    "semver": [
        "1.56.6", "1.0.0-x-y-z.--", "1.0.0-beta+exp.sha.5114f85", "18446744073709551615.0.0",
        "1.57.0-rc.1+build.007", "01.2.3", "1.2.3-a..b", "1.2.3-+x", "vv1.56.7",
        "1.0.0-alpha\n1.0.0-alpha.1", "1.0.0-beta.11\n1.0.0-beta.2", "1.0.0+b\n1.0.0+a.1",
        "1.56.7-beta.1\n1.56.6",
    ],
    "rfc3339": [
        "2024-05-01T12:30:00Z", "2024-02-29T00:00:00+03:00", "1985-04-12T23:20:50.52Z",
        "2024-05-01T12:30:00.1234567891234Z", "2016-12-31T20:59:60-03:00",
        "2023-02-29T00:00:00Z", "2024-05-01T12:30:00+24:00", "2024-05-01T12:30:00.Z",
    ],
    "asset_path": [
        "/splash.html", "splash", "/splash.html/", "", "/", "/favicon.ico", "/docs",
        "/%73plash.html", "/caf%C3%A9", "/%zz", "/%", "/%FF", "//splash.html",
    ],
    "media_declaration": [
        '{}',
        '{"metadata": {"title": "Утро", "artist": "Квартет", "album": "Синусоиды", '
        '"artwork": [{"src": "blob:x"}, {"src": "HTTPS://x/c.png"}]}, "playbackState": "playing", '
        '"position": {"duration": 120.5, "position": 3, "playbackRate": -2}}',
        '{"metadata": {"title": "\\ud83d\\ude00\\u0000", "artwork": [{"src": "data:image/png;base64,AA=="}]}, '
        '"playbackState": "paused", "position": {"duration": 604800, "position": 604800}}',
        '{"metadata": null, "playbackState": "none", "position": {"duration": 5, "position": 10}}',
        '{"actions": ["play", "seekto", "skipad", 3], "volume": 0.25}',
        '{"actions": "seekto", "volume": 1.0000001}',
        '{"position": {"duration": 1e308, "playbackRate": 0}, "playbackState": 1}',
        '[1, 2]',
        '{"metadata":',
    ],
}


def minisign_cases():
    key = (data / "test-only-key.pub").read_bytes()
    signatures = [(data / name).read_bytes() for name in
                  ("payload.bin.prehashed.minisig", "payload.bin.legacy.minisig",
                   "payload.bin.other-key.minisig")]
    # The harnesses read each input both as Base64 and as the text itself.
    b64 = lambda text: base64.b64encode(text)
    crlf = lambda text: text.replace(b"\n", b"\r\n")
    return {
        "minisign_key": [key, b64(key), b64(crlf(key)), b64(key)[:-2], b64(key.replace(b"Ed", b"Ex", 1))],
        "minisign_signature": [s for sig in signatures for s in (sig, b64(sig))] +
                              [b64(crlf(signatures[0])), b64(b"\xff\xfe")],
    }


def tar(*entries):
    """A tar of (name, kind, payload) entries."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w") as archive:
        for name, kind, payload in entries:
            info = tarfile.TarInfo(name)
            info.mode = 0o755
            info.type = kind
            if kind == tarfile.SYMTYPE or kind == tarfile.LNKTYPE:
                info.linkname = payload.decode()
                payload = b""
            info.size = len(payload) if kind == tarfile.REGTYPE else 0
            archive.addfile(info, io.BytesIO(payload) if info.size else None)
    return buffer.getvalue()


def tar_gz(*entries):
    # A fixed time in the gzip header keeps the seeds the same from run to run.
    return gzip.compress(tar(*entries), mtime=0)


def package_cases():
    plain = tar_gz(("README", tarfile.REGTYPE, b"readme\n"),
                   ("NelvMusic.AppImage", tarfile.REGTYPE, b"new program\n"))
    archives = [
        plain,
        tar_gz(("README", tarfile.REGTYPE, b"only a readme\n")),
        tar_gz(("NelvMusic.AppImage", tarfile.SYMTYPE, b"/etc/passwd")),
        tar_gz(("a", tarfile.REGTYPE, b"x"), ("NelvMusic.AppImage", tarfile.LNKTYPE, b"a")),
        tar_gz(("NelvMusic.AppImage", tarfile.DIRTYPE, b"")),
        tar_gz(("NelvMusic.AppImage", tarfile.FIFOTYPE, b"")),
        tar_gz(("NelvMusic.AppImage", tarfile.REGTYPE, b"")),
        tar_gz(("../../escape.AppImage", tarfile.REGTYPE, b"escape\n")),
        tar_gz(("/tmp/absolute.AppImage", tarfile.REGTYPE, b"absolute\n")),
        plain[: len(plain) // 2],
        plain + b"trailing garbage",
    ]
    # The walk reads an uncompressed tar as well: there the fuzzer reaches the
    # tar reader without first getting through deflate.
    # Small inputs fuzz faster: the end-of-archive padding is cut.
    plain_tars = []
    for archive in archives[:9]:
        content = gzip.decompress(archive).rstrip(b"\0")
        plain_tars.append(content + b"\0" * (-len(content) % 512))
    formats = [(data / name).read_bytes() for name in ("fixture.deb", "fixture.rpm", "fixture.tar.gz")]
    return {"tar_appimage": archives + plain_tars + formats[2:], "package_format": formats + [b"\x1f\x8b\x08"]}


def main():
    all_cases = {name: [text.encode() for text in texts] for name, texts in cases.items()}
    all_cases.update(minisign_cases())
    all_cases.update(package_cases())
    for name, inputs in all_cases.items():
        folder = seeds / name
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            old.unlink()
        for number, content in enumerate(inputs):
            (folder / f"{number:02d}").write_bytes(content)


if __name__ == "__main__":
    main()
