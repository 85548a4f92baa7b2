#!/usr/bin/env python3
"""Writes the release manifest (latest.json) for a set of signed packages.

    make_manifest.py --version 1.56.7 --base-url https://updates.nelv.ru/nelv-stream/downloads/desktop/ \\
        [--notes TEXT] [--pub-date 2026-12-16T12:00:00Z] [--public-key packaging/updater.pub] \\
        [-o latest.json] NelvMusic_1.56.7_amd64.deb NelvMusic-1.56.7-1.x86_64.rpm ...

Each package's signature is read from the file beside it that `minisign -S`
writes (PACKAGE.minisig) and carried as the Base64 of that file's whole text.
Before anything is written every signature is checked against the public key
(the release key by default), and every package must carry the manifest's
version (an AppImage in its file name, which scripts/package writes): a manifest that promises a version its packages do not hold would
have installed programs update themselves again at every start.
"""

import argparse
import base64
import datetime
import json
import re
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path, PurePosixPath
from urllib.parse import quote

sys.path.insert(0, str(Path(__file__).resolve().parent))

from build_packages import PRODUCT, PackagingError, package_version  # noqa: E402

RELEASE_KEY = Path(__file__).resolve().parent / "updater.pub"
PLATFORM = "linux-x86_64"
DEB_MAGIC = b"!<arch>\ndebian-binary"
RPM_MAGIC = b"\xed\xab\xee\xdb"
GZIP_MAGIC = b"\x1f\x8b\x08"
APPIMAGE_NAME = re.compile(rf"{PRODUCT}-(.+)-x86_64\.AppImage(\.tar\.gz)?")
RFC3339 = re.compile(r"\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})")


def package_kind(path):
    """deb, rpm or appimage, from the file's bytes (and, for a gzip, its name)."""
    with open(path, "rb") as file:
        head = file.read(32)
    if head.startswith(DEB_MAGIC):
        return "deb"
    if head.startswith(RPM_MAGIC):
        return "rpm"
    if head.startswith(b"\x7fELF") and head[8:11] == b"AI\x02":
        return "appimage"
    if head.startswith(GZIP_MAGIC) and path.name.endswith(".AppImage.tar.gz"):
        return "appimage"
    raise PackagingError(f"{path}: not a deb, an rpm, an AppImage or a gzip tar of one")


def platform_keys(kind):
    """The manifest keys a package serves. A build of unknown kind looks only at
    the general key and installs the way an AppImage does, so that key goes to
    the AppImage and never to a deb or rpm, which it would write over itself."""
    return [f"{PLATFORM}-{kind}"] + ([PLATFORM] if kind == "appimage" else [])


def appimage_version(path):
    """The version an AppImage's file name gives (scripts/package names it so),
    after checking that a gzip tar holds an AppImage where the updater looks:
    its first entry whose name ends in .AppImage."""
    match = APPIMAGE_NAME.fullmatch(path.name)
    if not match:
        raise PackagingError(f"{path}: an AppImage must be named {PRODUCT}-VERSION-x86_64.AppImage "
                             "(or .AppImage.tar.gz), as scripts/package names it")
    if match[2]:
        try:
            with tarfile.open(path, "r:gz") as archive:
                entry = next((member for member in archive if member.isfile()
                              and PurePosixPath(member.name).suffix == ".AppImage"), None)
                head = archive.extractfile(entry).read(16) if entry else b""
        except (tarfile.TarError, OSError, EOFError) as error:
            raise PackagingError(f"{path}: not a readable gzip tar: {error}") from None
        if entry is None:
            raise PackagingError(f"{path}: holds no file named *.AppImage")
        if not (head.startswith(b"\x7fELF") and head[8:11] == b"AI\x02"):
            raise PackagingError(f"{path}: {entry.name} is not an AppImage")
    return match[1]


def packaged_version(path, kind):
    if kind == "appimage":
        return appimage_version(path)
    if kind == "deb":
        argv = ["dpkg-deb", "-f", str(path), "Version"]
    elif kind == "rpm":
        argv = ["rpm", "-qp", "--queryformat", "%{VERSION}", str(path)]
    if shutil.which(argv[0]) is None:
        raise PackagingError(f"{argv[0]} is needed to read the version of {path}")
    result = subprocess.run(argv, capture_output=True, text=True)
    if result.returncode != 0:
        raise PackagingError(f"{path}: {argv[0]} cannot read it: {result.stderr.strip()}")
    return result.stdout.strip()


def signature_text(path, public_key):
    signature = path.with_name(path.name + ".minisig")
    if not signature.is_file():
        raise PackagingError(f"{path}: no signature {signature.name} (minisign -S -s KEY -m {path.name})")
    result = subprocess.run(["minisign", "-V", "-q", "-p", str(public_key), "-m", str(path), "-x", str(signature)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise PackagingError(f"{signature}: does not verify with {public_key}: "
                             f"{(result.stderr or result.stdout).strip()}")
    return base64.b64encode(signature.read_bytes()).decode()


def make_manifest(version, base_url, packages, notes=None, pub_date=None, public_key=RELEASE_KEY):
    version = version.lstrip("v")
    expected = package_version(version)  # also rejects what is not a semantic version
    if not base_url.startswith("https://"):
        raise PackagingError(f"package URLs must use https: {base_url}")
    if pub_date is None:
        pub_date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    elif not RFC3339.fullmatch(pub_date):
        raise PackagingError(f"--pub-date is not an RFC 3339 time: {pub_date}")
    platforms = {}
    for path in packages:
        kind = package_kind(path)
        found = packaged_version(path, kind)
        if found != expected:
            raise PackagingError(f"{path} holds version {found}, not {expected}")
        entry = {"url": base_url.rstrip("/") + "/" + quote(path.name),
                 "signature": signature_text(path, public_key)}
        for key in platform_keys(kind):
            if key in platforms:
                raise PackagingError(f"two packages for {key}")
            platforms[key] = entry
    if not platforms:
        raise PackagingError("no packages given")
    return {"version": version, "notes": notes, "pub_date": pub_date, "platforms": platforms}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True, help="the release's semantic version")
    parser.add_argument("--base-url", required=True, help="https URL of the directory the packages are served from")
    parser.add_argument("--notes", help="release notes")
    parser.add_argument("--pub-date", help="publication time, RFC 3339 (default: now)")
    parser.add_argument("--public-key", type=Path, default=RELEASE_KEY,
                        help="minisign public key the signatures must verify with (default: the release key)")
    parser.add_argument("-o", "--output", type=Path, help="file to write (default: standard output)")
    parser.add_argument("packages", nargs="+", type=Path)
    args = parser.parse_args()
    try:
        manifest = make_manifest(args.version, args.base_url, args.packages, args.notes, args.pub_date,
                                 args.public_key)
    except (PackagingError, OSError) as error:
        print(f"make_manifest: {error}", file=sys.stderr)
        return 1
    text = json.dumps(manifest, indent=2, ensure_ascii=False) + "\n"
    if args.output:
        args.output.write_text(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
