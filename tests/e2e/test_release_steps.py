"""The README's release steps, in its own words, as a release manager runs
them on packages scripts/package made: signing each file with minisign,
the AppImage packed as a gzip tar, the manifest written with -o, the
signature's Base64 as the manifest carries it, and the install commands
the README gives users (as far as a Debian machine can run rpm's)."""

import json
import os
import shutil
import subprocess
from pathlib import Path

from package_builds import (EXECUTABLE, ONE_AT_A_TIME, PACKAGE, REPO, TEST_BUILD, TEST_KEYS, build_packages,
                            cache_values)

pytestmark = ONE_AT_A_TIME

BASE_URL = "https://updates.nelv.ru/nelv-stream/downloads/desktop/"


def sh(script, cwd, timeout=300):
    """Runs the lines as the README writes them, in bash, failing on the first error."""
    result = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=cwd, capture_output=True, text=True,
                            timeout=timeout, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, f"{script}\n{result.stdout}\n{result.stderr}"
    return result.stdout


def test_signing_packing_and_the_manifest_as_the_readme_writes_them(tmp_path):
    version = cache_values(TEST_BUILD)["NELV_VERSION"]
    packages = tmp_path / "out" / "packages"
    made = build_packages(packages)
    deb, rpm, appimage = (made[kind].name for kind in ("deb", "rpm", "appimage"))
    key, public_key = TEST_KEYS / "updater.key", TEST_KEYS / "updater.pub"
    tarball = f"{appimage}.tar.gz"

    sh(f"""
        for package in out/packages/{deb} out/packages/{rpm}; do
          minisign -S -s {key} -m "$package"
        done
        tar -czf {tarball} -C out/packages {appimage}
        minisign -S -s {key} -m {tarball}
        {REPO}/packaging/make_manifest.py --version {version} --notes "Исправления" \\
            --base-url {BASE_URL} --public-key {public_key} \\
            -o latest.json out/packages/{deb} out/packages/{rpm} {tarball}
        """, cwd=tmp_path)

    manifest = json.loads((tmp_path / "latest.json").read_text())
    assert manifest["version"] == version and manifest["notes"] == "Исправления"
    for platform, name, path in (("linux-x86_64-deb", deb, f"out/packages/{deb}"),
                                 ("linux-x86_64-rpm", rpm, f"out/packages/{rpm}"),
                                 ("linux-x86_64-appimage", tarball, tarball)):
        entry = manifest["platforms"][platform]
        assert entry["url"] == BASE_URL + name
        assert entry["signature"] == sh(f"base64 -w0 {path}.minisig", cwd=tmp_path)
    assert manifest["platforms"]["linux-x86_64"] == manifest["platforms"]["linux-x86_64-appimage"]


def test_the_users_install_commands_install_the_program(tmp_path):
    if os.geteuid() != 0:
        raise AssertionError("installing packages needs root: run the end-to-end tests as root")
    made = build_packages(tmp_path / "packages", kinds=("deb", "rpm"))
    installed = Path("/") / EXECUTABLE
    assert not installed.exists(), f"{installed} is there before the test: another install was left behind"
    try:
        # dpkg leaves a package whose dependencies are missing unconfigured
        # for apt-get to complete; every library the deb depends on is
        # installed for the build here, so apt-get has nothing to fetch.
        sh(f"dpkg -i {made['deb']} || true; apt-get -f install -y", cwd=tmp_path)
        assert sh(f"dpkg-query -W -f='${{Status}}' {PACKAGE}", cwd=tmp_path) == "install ok installed"
        assert os.access(installed, os.X_OK)
    finally:
        subprocess.run(["dpkg", "--purge", PACKAGE], capture_output=True, timeout=300)
    assert not installed.exists()

    # rpm's own database on a Debian machine knows none of Debian's
    # libraries: the rpm is installed into a root of its own, without its
    # dependencies, by the README's command.
    root = tmp_path / "rpm-root"
    root.mkdir()
    sh(f"rpm -U --root {root} --nodeps --noscripts {made['rpm']}", cwd=tmp_path)
    assert os.access(root / EXECUTABLE, os.X_OK)
    assert subprocess.run(["rpm", "--root", str(root), "-q", PACKAGE], capture_output=True).returncode == 0
    shutil.rmtree(root, ignore_errors=True)
