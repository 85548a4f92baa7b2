"""The packages users install, made by scripts/package from the test build and
read back: files, modes, metadata, declared dependencies, the bundle marker of
each kind, lintian; and the release manifest written for signed packages."""

import base64
import configparser
import email.utils
import gzip
import json
import shutil
import struct
import subprocess
import sys
import tarfile
from pathlib import Path
from xml.etree import ElementTree

import pytest

from harness.update_server import sign
from package_builds import (EXECUTABLE, ONE_AT_A_TIME, PACKAGE, PACKAGE_BUILD, REPO, SHELL_MODULE, TEST_BUILD, TEST_KEYS,
                            build_packages, cache_values, deb_members, markers, rpm_members)

sys.path.insert(0, str(REPO / "packaging"))

from build_packages import PackagingError, package_version  # noqa: E402

pytestmark = ONE_AT_A_TIME

MAKE_MANIFEST = REPO / "packaging" / "make_manifest.py"
RELEASE_PACKAGES = REPO / "out" / "packages"
# The AppStream component id: the application identifier, which names its
# configuration directory and single-instance bus name too.
METAINFO_ID = "ru.nelvmusic.desktop"
METAINFO = f"usr/share/metainfo/{METAINFO_ID}.metainfo.xml"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
ICONS = {f"usr/share/icons/hicolor/{size}/apps/{PACKAGE}.png": size for size in ("32x32", "128x128", "256x256")}
COMMON_FILES = {
    EXECUTABLE: 0o755,
    SHELL_MODULE: 0o644,
    f"usr/lib/{PACKAGE}/web-process/libnelv-web-process.so": 0o644,
    f"usr/share/applications/{PACKAGE}.desktop": 0o644,
    f"usr/share/man/man1/{PACKAGE}.1.gz": 0o644,
    **{icon: 0o644 for icon in ICONS},
    METAINFO: 0o644,
}
DEB_FILES = {**COMMON_FILES, f"usr/share/doc/{PACKAGE}/copyright": 0o644, f"usr/share/doc/{PACKAGE}/changelog.gz": 0o644}
RPM_FILES = {**COMMON_FILES, f"usr/share/licenses/{PACKAGE}/copyright": 0o644}
# The libraries the shell needs at run time: Debian's packages, and the
# sonames rpm requires.
# The web-process module links GStreamer's audio library.
DEB_LIBRARIES = ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libsodium23", "libarchive13", "libbrotli1",
                 "libx11-6", "libgstreamer-plugins-base1.0-0"]
RPM_LIBRARIES = ["libwebkit2gtk-4.1.so.0()(64bit)", "libgtk-3.so.0()(64bit)", "libcurl.so.4()(64bit)",
                 "libsodium.so.23()(64bit)", "libarchive.so.13()(64bit)", "libbrotlidec.so.1()(64bit)",
                 "libX11.so.6()(64bit)", "libgstaudio-1.0.so.0()(64bit)"]
INDICATOR_DEB = "libayatana-appindicator3-1 (>= 0.2.92) | libappindicator3-1"
INDICATOR_RPM = "(libayatana-appindicator3.so.1()(64bit) or libappindicator3.so.1()(64bit))"


@pytest.fixture(scope="module")
def packages(tmp_path_factory):
    return build_packages(tmp_path_factory.mktemp("packages"))


@pytest.fixture(scope="module")
def version():
    return cache_values(TEST_BUILD)["NELV_VERSION"]


def installed_files(members):
    return {path: member.mode for path, (member, _) in members.items() if member.isfile()}


def check_tree(members, files):
    assert installed_files(members) == files
    for path, (member, _) in members.items():
        assert (member.uid, member.gid) == (0, 0), f"{path} is not owned by root"
        if member.isdir():
            assert member.mode == 0o755, path


def appdir_of(packages):
    """The AppDir the AppImage was packed from, left beside it."""
    return packages["appimage"].with_name("NelvMusic.AppDir")


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return "%dx%d" % struct.unpack(">II", data[16:24])


def test_deb_installs_the_shell_where_users_expect_it(packages, version):
    members = deb_members(packages["deb"])
    check_tree(members, DEB_FILES)
    for icon, size in ICONS.items():
        assert png_size(members[icon][1]) == size, icon

    control = subprocess.run(["dpkg-deb", "-f", str(packages["deb"])], check=True, capture_output=True,
                             text=True).stdout
    fields = dict(line.split(": ", 1) for line in control.splitlines() if not line.startswith(" "))
    assert fields["Package"] == PACKAGE
    assert fields["Source"] == "nelv-desktop"
    assert fields["Version"] == version
    assert fields["Architecture"] == "amd64"
    assert "NelvMusic desktop shell \u2014 webview around the existing web frontend" in control
    depends = [d.strip() for d in fields["Depends"].split(",")]
    for library in DEB_LIBRARIES:
        (declared,) = [d for d in depends if d.split(" ")[0] == library]
        assert declared.startswith(f"{library} (>= "), f"{declared} names no version"
    assert INDICATOR_DEB in depends
    assert packages["deb"].name == f"NelvMusic_{version}_amd64.deb"


def test_rpm_installs_the_same_files_and_requires_the_same_libraries(packages, version):
    members = rpm_members(packages["rpm"])
    check_tree(members, RPM_FILES)
    deb = deb_members(packages["deb"])
    for path in COMMON_FILES.keys() - {SHELL_MODULE}:
        assert members[path][1] == deb[path][1], path

    def query(*args):
        return subprocess.run(["rpm", "-qp", *args, str(packages["rpm"])], check=True, capture_output=True,
                              text=True).stdout

    assert query("--queryformat", "%{NAME} %{VERSION} %{ARCH}") == f"{PACKAGE} {version} x86_64"
    assert query("--queryformat", "%{SUMMARY}") == "NelvMusic desktop shell \u2014 webview around the existing web frontend"
    requires = query("--requires").splitlines()
    assert set(RPM_LIBRARIES) <= set(requires)
    assert INDICATOR_RPM in requires


def test_each_package_carries_its_own_kind_in_the_marker_and_differs_in_nothing_else(packages):
    modules = {
        "DEB": deb_members(packages["deb"])[SHELL_MODULE][1],
        "RPM": rpm_members(packages["rpm"])[SHELL_MODULE][1],
        "APP": (appdir_of(packages) / SHELL_MODULE).read_bytes(),
    }
    for letters, data in modules.items():
        assert markers(data) == [letters]
    deb = modules["DEB"]
    at = deb.index(b"__NELV_BUNDLE_MARKER_v1:DEB") + 24
    for letters in ("RPM", "APP"):
        other = modules[letters]
        assert len(other) == len(deb)
        assert [i for i in range(len(deb)) if deb[i] != other[i]] == [at, at + 1, at + 2]
    # The executable users start holds none: it only hands a start over or loads the module.
    launchers = {deb_members(packages["deb"])[EXECUTABLE][1], rpm_members(packages["rpm"])[EXECUTABLE][1],
                 (appdir_of(packages) / EXECUTABLE).read_bytes()}
    assert len(launchers) == 1 and markers(launchers.pop()) == []
    # Packaging stamps copies: the build's own module stays unstamped.
    assert markers((PACKAGE_BUILD / "lib" / PACKAGE / "libnelvmusic-shell.so").read_bytes()) == ["___"]


def test_the_executable_links_no_toolkit(packages, tmp_path):
    """A second start only hands its command over: the program it runs loads
    GLib and GIO, not GTK and WebKitGTK, which the shell's module brings."""
    executable = tmp_path / PACKAGE
    executable.write_bytes(deb_members(packages["deb"])[EXECUTABLE][1])
    needed = subprocess.run(["readelf", "-d", str(executable)], check=True, capture_output=True, text=True).stdout
    libraries = {line.split("[")[1].rstrip("]") for line in needed.splitlines() if "(NEEDED)" in line}
    assert libraries == {"libgio-2.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0", "libstdc++.so.6",
                         "libgcc_s.so.1", "libc.so.6"}, libraries


def test_desktop_entry_icons_and_appdir(packages, tmp_path):
    members = deb_members(packages["deb"])
    entry_path = tmp_path / f"{PACKAGE}.desktop"
    entry_path.write_bytes(members[f"usr/share/applications/{PACKAGE}.desktop"][1])
    validated = subprocess.run(["desktop-file-validate", str(entry_path)], capture_output=True, text=True)
    assert validated.returncode == 0 and not validated.stdout, validated.stdout
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry_path, encoding="utf-8")
    entry = parser["Desktop Entry"]
    assert (entry["Name"], entry["Exec"], entry["Icon"], entry["StartupWMClass"]) == (
        "NelvMusic", PACKAGE, PACKAGE, "NelvMusic")
    assert entry["Categories"] == "AudioVideo;Audio;Player;"
    assert f"usr/bin/{entry['Exec']}" == EXECUTABLE

    appdir = appdir_of(packages)
    assert (appdir / "AppRun").stat().st_mode & 0o777 == 0o755
    assert (appdir / f"{PACKAGE}.desktop").read_bytes() == entry_path.read_bytes()
    assert png_size((appdir / ".DirIcon").read_bytes()) == "256x256"
    head = packages["appimage"].read_bytes()[:16]
    assert head[:4] == b"\x7fELF" and head[8:11] == b"AI\x02", "not a type 2 AppImage"


def test_lintian_finds_nothing_wrong_with_the_deb(packages):
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", "--pedantic",
                             str(packages["deb"])], capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    assert not [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")], result.stdout
    # Not even a pedantic remark on what software centres read.
    assert "metainfo" not in result.stdout, result.stdout


def test_every_package_carries_metainfo_that_software_centres_accept(packages, version, tmp_path):
    """The same AppStream file in the deb, the rpm and the AppImage, as
    Debian's validator judges it at its strictest (offline: it would try the
    home page), naming the desktop entry the package installs and this
    version, released on the day of the deb's changelog."""
    deb = deb_members(packages["deb"])
    data = deb[METAINFO][1]
    assert rpm_members(packages["rpm"])[METAINFO][1] == data
    assert (appdir_of(packages) / METAINFO).read_bytes() == data
    path = tmp_path / f"{METAINFO_ID}.metainfo.xml"
    path.write_bytes(data)
    validated = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", str(path)],
                               capture_output=True, text=True, timeout=120)
    assert validated.returncode == 0, validated.stdout + validated.stderr
    issues = [line for line in validated.stdout.splitlines() if line[1:3] == ": "]
    # Debian 12's AppStream 0.16 does not know the developer element of
    # AppStream 1.0 yet; that is its only remark.
    assert all(line.startswith("I: ") and "unknown-tag developer" in line for line in issues), validated.stdout

    component = ElementTree.fromstring(data)
    assert (component.get("type"), component.findtext("id")) == ("desktop-application", METAINFO_ID)
    launchable = component.find("launchable")
    assert launchable.get("type") == "desktop-id"
    assert f"usr/share/applications/{launchable.text}" in deb
    assert component.findtext("provides/binary") == PACKAGE and f"usr/bin/{PACKAGE}" == EXECUTABLE
    for element in ("name", "summary", "description/p", "description/ul/li"):
        languages = {node.get(XML_LANG) for node in component.findall(element)}
        assert languages == {None, "ru"}, element
    assert component.find("developer").get("id") == "ru.nelv"
    assert component.find("content_rating").get("type") == "oars-1.1"
    [release] = component.findall("releases/release")
    changelog = gzip.decompress(deb[f"usr/share/doc/{PACKAGE}/changelog.gz"][1]).decode()
    changed = email.utils.parsedate_to_datetime(changelog.split("\n -- ", 1)[1].split("  ", 1)[1].splitlines()[0])
    assert (release.get("version"), release.get("date")) == (version, changed.strftime("%Y-%m-%d"))


def test_release_packages_carry_the_production_values_and_the_same_files(packages, version):
    """The packages scripts/package makes with its defaults, left in
    out/packages by the test command's release builds: the release key is
    built in and the test build's is not, and they hold the same files as the
    packages the other tests install. (The site and the channel are not
    looked for: at -O3 GCC writes such short strings into the code as
    immediate values, not as text.)"""
    release = {"deb": RELEASE_PACKAGES / f"NelvMusic_{version}_amd64.deb",
               "rpm": RELEASE_PACKAGES / f"NelvMusic-{version}-1.x86_64.rpm"}
    assert all(path.is_file() for path in release.values()), "scripts/release-builds makes them"
    production_key = (REPO / "packaging" / "updater.pub.b64").read_text().strip().encode()
    test_values = cache_values(TEST_BUILD)
    for kind, read in (("deb", deb_members), ("rpm", rpm_members)):
        members = read(release[kind])
        shell = members[SHELL_MODULE][1]
        assert production_key in shell, kind
        assert test_values["NELV_UPDATER_PUBKEY"].encode() not in shell, kind
        assert installed_files(members) == installed_files(read(packages[kind])), kind


@pytest.mark.parametrize("lower, higher", [
    ("1.56.6", "1.56.7"),
    ("1.56.7", "1.57.0-rc.1"),
    ("1.57.0-beta.2", "1.57.0-rc.1"),
    ("1.57.0-rc.1", "1.57.0"),
    ("1.57.0", "1.57.0+build.2"),
])
def test_package_versions_order_as_the_releases_do(lower, higher):
    """dpkg and rpm must see a release as newer exactly when the updater does."""
    older, newer = package_version(lower), package_version(higher)
    assert subprocess.run(["dpkg", "--compare-versions", older, "lt", newer]).returncode == 0
    compared = subprocess.run(["rpm", "--eval", f'%{{lua: print(rpm.vercmp("{older}", "{newer}"))}}'],
                              capture_output=True, text=True, check=True).stdout.strip()
    assert compared == "-1"


@pytest.mark.parametrize("version", ["1.56", "v1.56.6", "1.56.6-rc-1", "01.56.6", ""])
def test_versions_no_package_can_carry_are_refused(version):
    with pytest.raises(PackagingError):
        package_version(version)


# Release manifest ---------------------------------------------------------------


@pytest.fixture(scope="module")
def signed(packages, tmp_path_factory):
    """Copies of the three packages and the AppImage's gzip tar form, each signed with the test key beside it."""
    directory = tmp_path_factory.mktemp("release")
    files = {kind: directory / packages[kind].name for kind in ("deb", "rpm", "appimage")}
    for kind, path in files.items():
        shutil.copyfile(packages[kind], path)
    files["appimage.tar.gz"] = directory / f"{packages['appimage'].name}.tar.gz"
    with tarfile.open(files["appimage.tar.gz"], "w:gz") as archive:
        archive.add(packages["appimage"], arcname=packages["appimage"].name)
    return {kind: (path, sign(path, TEST_KEYS / "updater.key")) for kind, path in files.items()}


def make_manifest(*args, output=None):
    argv = ["/usr/bin/python3", str(MAKE_MANIFEST), "--public-key", str(TEST_KEYS / "updater.pub"), *map(str, args)]
    if output:
        argv += ["-o", str(output)]
    return subprocess.run(argv, capture_output=True, text=True, timeout=120)


def test_manifest_lists_each_signed_package_under_the_keys_that_fetch_it(signed, version):
    paths = [path for kind, (path, _) in signed.items() if kind != "appimage.tar.gz"]
    result = make_manifest("--version", f"v{version}", "--base-url", "https://updates.example/dl/",
                           "--notes", "Исправления", "--pub-date", "2026-12-16T12:00:00Z", *paths)
    assert result.returncode == 0, result.stderr
    manifest = json.loads(result.stdout)

    def entry(kind):
        path, signature = signed[kind]
        return {"url": f"https://updates.example/dl/{path.name}", "signature": signature}

    assert manifest == {
        "version": version,
        "notes": "Исправления",
        "pub_date": "2026-12-16T12:00:00Z",
        "platforms": {
            "linux-x86_64-deb": entry("deb"),
            "linux-x86_64-rpm": entry("rpm"),
            "linux-x86_64-appimage": entry("appimage"),
            # A build of unknown kind replaces its own file, as an AppImage does.
            "linux-x86_64": entry("appimage"),
        },
    }
    signature_text = base64.b64decode(manifest["platforms"]["linux-x86_64-deb"]["signature"]).decode()
    assert signature_text == Path(f"{signed['deb'][0]}.minisig").read_text()


def test_manifest_takes_the_appimage_as_a_gzip_tar_in_its_place(signed, version):
    path, signature = signed["appimage.tar.gz"]
    result = make_manifest("--version", version, "--base-url", "https://updates.example/dl", path)
    assert result.returncode == 0, result.stderr
    entry = {"url": f"https://updates.example/dl/{path.name}", "signature": signature}
    assert json.loads(result.stdout)["platforms"] == {"linux-x86_64-appimage": entry, "linux-x86_64": entry}


@pytest.mark.parametrize("case, reason", [
    ("other-version", "holds version"),
    ("other-key", "does not verify"),
    ("unsigned", "no signature"),
    ("plain-http", "must use https"),
    ("not-a-package", "not a deb, an rpm"),
    ("appimage-of-another-version", "holds version"),
    ("appimage-renamed", "must be named"),
    ("tar-without-appimage", "holds no file named"),
])
def test_manifest_is_not_written_for_packages_it_cannot_vouch_for(case, reason, signed, version, tmp_path):
    deb = signed["deb"][0]
    args = ["--version", version, "--base-url", "https://updates.example/dl"]
    if case == "other-version":
        args[1] = "1.56.99"
    elif case in ("other-key", "unsigned"):
        deb = tmp_path / deb.name
        shutil.copyfile(signed["deb"][0], deb)
        if case == "other-key":
            subprocess.run(["minisign", "-G", "-W", "-p", str(tmp_path / "k.pub"), "-s", str(tmp_path / "k.key")],
                           check=True, capture_output=True)
            sign(deb, tmp_path / "k.key")
    elif case == "plain-http":
        args[3] = "http://updates.example/dl"
    elif case == "not-a-package":
        deb = tmp_path / "notes.txt"
        deb.write_text("not a package\n")
    elif case.startswith("appimage"):
        deb = tmp_path / ("NelvMusic-1.56.99-x86_64.AppImage" if case.endswith("version") else "NelvMusic.AppImage")
        shutil.copyfile(signed["appimage"][0], deb)
        sign(deb, TEST_KEYS / "updater.key")
    elif case == "tar-without-appimage":
        deb = tmp_path / signed["appimage.tar.gz"][0].name
        with tarfile.open(deb, "w:gz") as archive:
            archive.add(signed["deb"][0], arcname="NelvMusic.deb")
        sign(deb, TEST_KEYS / "updater.key")
    output = tmp_path / "latest.json"
    result = make_manifest(*args, deb, output=output)
    assert result.returncode == 1
    assert result.stderr.startswith("make_manifest: ") and reason in result.stderr, result.stderr
    assert not output.exists()
