"""Packages with the test build's values, made with scripts/package as a
release manager makes them (in a build directory of their own, with the
packaging build's flags), and read back with the distributions' own tools."""

import fcntl
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
from pathlib import Path

import pytest

from conftest import BINARY
from harness.update_server import sign

REPO = Path(__file__).resolve().parents[2]
TEST_BUILD = Path(os.environ.get("NELV_BUILD_DIR") or BINARY.parents[1]).resolve()
TEST_KEYS = TEST_BUILD / "test-keys"
# Where scripts/package builds the packages with the test build's values:
# configured by it when missing, as a packager's empty directory is.
PACKAGE_BUILD = Path(os.environ.get("NELV_PACKAGE_BUILD_DIR") or REPO / "build-test-package").resolve()
# Where that program is built again as the next version.
NEXT_BUILD = Path(os.environ.get("NELV_NEXT_BUILD_DIR") or f"{PACKAGE_BUILD}-next")
PACKAGE = "nelvmusic"
# The package build directory and the system's package database take one test
# at a time: where the suite runs side by side, these tests share one runner.
ONE_AT_A_TIME = pytest.mark.xdist_group("package build and system packages")
EXECUTABLE = f"usr/bin/{PACKAGE}"
# The shell the executable loads: it holds the updater, and so the bundle marker.
SHELL_MODULE = f"usr/lib/{PACKAGE}/libnelvmusic-shell.so"
MARKER = re.compile(rb"__NELV_BUNDLE_MARKER_v1:([A-Z_]{3})")
# The first build of another version compiles the whole program on two cores.
BUILD_TIMEOUT = 3600
# The values the packages take over from the test build, so that they talk
# to the same loopback site and channel and trust the same key.
BUILT_IN_VALUES = ("NELV_SITE_ORIGIN", "NELV_UPDATE_ENDPOINT", "NELV_UPDATER_PUBKEY")
# What a build of another version takes over from the package build, so that
# it compiles what differs only.
SHARED_VALUES = ("CMAKE_BUILD_TYPE", "CMAKE_CXX_FLAGS", "CMAKE_C_FLAGS", "CMAKE_EXE_LINKER_FLAGS",
                 "CMAKE_MODULE_LINKER_FLAGS", "CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER", "NELV_BUILD_TESTS",
                 *BUILT_IN_VALUES)


def cache_values(build_dir):
    values = {}
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        match = re.match(r"([A-Za-z_][A-Za-z0-9_]*):[A-Z]+=(.*)", line)
        if match:
            values[match[1]] = match[2]
    return values


def build_packages(out_dir, kinds=("deb", "rpm", "appimage"), build_dir=PACKAGE_BUILD, version=None):
    """Runs scripts/package with the test build's values; gives {kind: path}
    of what it made."""
    env = {name: value for name, value in os.environ.items() if name != "NELV_VERSION"}
    test_values = cache_values(TEST_BUILD)
    env.update({name: test_values[name] for name in BUILT_IN_VALUES})
    env.update(NELV_BUILD_DIR=str(build_dir), NELV_PACKAGE_DIR=str(out_dir), NELV_JOBS="2")
    if version:
        env["NELV_VERSION"] = version
    result = subprocess.run([str(REPO / "scripts/package"), "--kinds", ",".join(kinds)], env=env,
                            capture_output=True, text=True, timeout=BUILD_TIMEOUT)
    assert result.returncode == 0, f"scripts/package failed:\n{result.stdout}\n{result.stderr}"
    made = [Path(line) for line in result.stdout.splitlines() if line.strip()]
    assert len(made) == len(kinds), result.stdout
    return dict(zip(kinds, made))


def _uses_build_files(depfile):
    """Whether a file of the build directory itself (a generated header) went
    into the object. make's depfiles name them relative to the directory the
    compiler ran in: the one that holds CMakeFiles/. The layers' include roots
    in the build directory are links into src/, which resolving follows."""
    compiled_in = next(parent.parent for parent in depfile.parents if parent.name == "CMakeFiles")
    for token in depfile.read_text().replace("\\\n", " ").split():
        if token.endswith(":"):
            continue
        path = (Path(token) if os.path.isabs(token) else compiled_in / token).resolve()
        if PACKAGE_BUILD in path.parents:
            return True
    return False


def seed_objects(next_dir):
    """Copies into next_dir the package build's object files into which nothing
    of that build's own directory went (the version lives in a generated
    header there), so that make compiles only the translation units that differ.

    The copies are newer than their sources, so make takes them as built; the
    package build was brought up to date just before, so they are current."""
    for depfile in [*PACKAGE_BUILD.glob("src/**/*.o.d"), *PACKAGE_BUILD.glob("tools/**/*.o.d")]:
        target = next_dir / depfile.relative_to(PACKAGE_BUILD)
        built = depfile.with_suffix("")
        if not built.is_file() or not target.parent.is_dir() or _uses_build_files(depfile):
            continue
        shutil.copyfile(built, target.with_suffix(""))
        shutil.copyfile(depfile, target)


def build_next_version(next_dir, out_dir, version, kind="deb"):
    """The packaged program as another version, in a build directory of its
    own, packaged as kind. Call after the current version's packages were
    made. Test files that run at once share the directory, one at a time."""
    shared = cache_values(PACKAGE_BUILD)
    defines = [f"-D{name}={shared[name]}" for name in SHARED_VALUES if name in shared]
    next_dir.mkdir(parents=True, exist_ok=True)
    with open(next_dir / "tests.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        subprocess.run(["cmake", "-S", str(REPO), "-B", str(next_dir), f"-DNELV_VERSION={version}", *defines],
                       check=True, capture_output=True, timeout=BUILD_TIMEOUT)
        seed_objects(next_dir)
        return build_packages(out_dir, kinds=(kind,), build_dir=next_dir, version=version)[kind]


def release_manifest(package, version, channel):
    """The release manifest for a package of another version, as the release
    manager writes it, with the package signed and served on the channel."""
    sign(package, TEST_KEYS / "updater.key")
    channel.add_package(package.name, path=package)
    result = subprocess.run(["/usr/bin/python3", str(REPO / "packaging/make_manifest.py"), "--version", version,
                             "--base-url", f"{channel.origin}/packages", "--public-key",
                             str(TEST_KEYS / "updater.pub"), str(package)],
                            capture_output=True, text=True, timeout=120, check=True)
    return json.loads(result.stdout)


def _members(archive_bytes, mode):
    with tarfile.open(fileobj=io.BytesIO(archive_bytes), mode=mode) as archive:
        return {member.name.removeprefix("./"): (member, archive.extractfile(member).read() if member.isfile() else None)
                for member in archive.getmembers() if member.name not in (".", "./")}


def deb_members(deb):
    """{path: (TarInfo, bytes or None)} of the files a deb installs."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], check=True, capture_output=True,
                          timeout=120).stdout
    return _members(data, "r:")


def rpm_members(rpm):
    with open(rpm, "rb") as package:
        data = subprocess.run(["rpm2archive", "-"], stdin=package, check=True, capture_output=True,
                              timeout=120).stdout
    return _members(data, "r:gz")


def markers(data):
    """The letters of every bundle marker in a program file's bytes."""
    return [match[1].decode() for match in MARKER.finditer(data)]
