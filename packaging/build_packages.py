#!/usr/bin/env python3
"""Builds the packages users install from a built tree: a .deb, an .rpm and an
AppImage.

    build_packages.py --build-dir BUILD --out-dir OUT [--kinds deb,rpm,appimage]

The files are the ones the install rules name (cmake --install). Every package
gets its own copy of the shell's module (the code the executable loads, which
holds the updater) with the bundle marker stamped with its kind, so that the
updater of an installed program fetches and installs the same kind of package
the user installed.
"""

import argparse
import functools
import gzip
import hashlib
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent

PACKAGE = "nelvmusic"
SOURCE_PACKAGE = "nelv-desktop"
PRODUCT = "NelvMusic"
MAINTAINER = "NelvMusic Desktop Team <desktop@nelv.ru>"
# The package description of the application's own package information.
SUMMARY = "NelvMusic desktop shell \u2014 webview around the existing web frontend"
# Debian's synopsis may not start with the package's name.
DEB_SYNOPSIS = "desktop shell for the NelvMusic music streaming service"
DESCRIPTION = """\
NelvMusic shows the NelvMusic streaming site in a window of its own and adds
what a browser tab cannot: a tray menu, an always-on-top mini-player, the
media keys, launch at login, a single running instance, remembered window
geometry and a signed self-updater."""
EXECUTABLE = Path("usr/bin") / PACKAGE
# What software centres read, named by the AppStream component id.
METAINFO = "ru.nelvmusic.desktop.metainfo.xml"
SHELL_MODULE = Path("usr/lib") / PACKAGE / "libnelvmusic-shell.so"
KINDS = ("deb", "rpm", "appimage")
MARKER_LETTERS = {"deb": "DEB", "rpm": "RPM", "appimage": "APP"}

# Libraries opened at run time, which no tool finds in the executable, are
# declared here. The tray library: the functions the shell takes from it are
# in it since 0.2.92, and libappindicator3 is the fallback the shell tries
# when the Ayatana library is missing. libcurl, opened by the update client
# when it first needs it: the options it sets are in it since 7.85.0.
DEB_EXTRA_DEPENDS = ["libayatana-appindicator3-1 (>= 0.2.92) | libappindicator3-1", "libcurl4 (>= 7.85.0)"]
RPM_EXTRA_REQUIRES = ["(libayatana-appindicator3.so.1()(64bit) or libappindicator3.so.1()(64bit))",
                      "libcurl.so.4()(64bit)"]

SEMVER = re.compile(
    r"(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
    r"(?:-([0-9A-Za-z.]+))?(?:\+([0-9A-Za-z.]+))?"
)


class PackagingError(Exception):
    pass


def run(argv, **kwargs):
    try:
        return subprocess.run([str(a) for a in argv], check=True, **kwargs)
    except FileNotFoundError:
        raise PackagingError(f"{argv[0]} is not installed (scripts/install-deps installs it)") from None
    except subprocess.CalledProcessError as error:
        output = error.stderr.decode(errors="replace") if isinstance(error.stderr, bytes) else error.stderr
        raise PackagingError(f"{' '.join(map(str, argv))} failed with status {error.returncode}"
                             + (f":\n{output}" if output else "")) from None


def read_cache(build_dir):
    """The CMake cache of a configured build as {name: value}."""
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        raise PackagingError(f"{build_dir} is not a configured build (no CMakeCache.txt)")
    values = {}
    for line in cache.read_text().splitlines():
        match = re.match(r"([A-Za-z_][A-Za-z0-9_.-]*):[A-Z]+=(.*)", line)
        if match:
            values[match[1]] = match[2]
    return values


def package_version(version):
    """The deb and rpm form of a semantic version: the pre-release after a tilde,
    which both tools sort before the release, as semantic versioning does."""
    match = SEMVER.fullmatch(version)
    if not match:
        raise PackagingError(f"the build's version {version!r} is not a semantic version "
                             "without hyphens inside its pre-release or build part")
    core = ".".join(match.group(1, 2, 3))
    pre, build = match.group(4, 5)
    return core + (f"~{pre}" if pre else "") + (f"+{build}" if build else "")


def copy_tree(source, destination):
    shutil.copytree(source, destination, symlinks=True)


def stage(build_dir, destination):
    """Installs the build into destination/usr the way a package lays it out:
    executable and web-process module stripped, man pages compressed, modes normalised."""
    run(["cmake", "--install", build_dir, "--prefix", "/usr"],
        env=dict(os.environ, DESTDIR=str(destination)), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    executable = destination / EXECUTABLE
    for binary in (executable, *(destination / "usr/lib").rglob("*.so")):
        run(["strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note", binary])
    for page in (destination / "usr/share/man").rglob("*.[0-9]"):
        write_gzip(page.with_name(page.name + ".gz"), page.read_bytes())
        page.unlink()
    for path in [destination, *destination.rglob("*")]:
        if not path.is_symlink():
            path.chmod(0o755 if path.is_dir() or path == executable else 0o644)


def write_gzip(path, data):
    # No name and no time in the header: the same input gives the same bytes.
    with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9,
                                                mtime=0) as packed:
        packed.write(data)
    path.chmod(0o644)


def stamp(stamp_tool, tree, kind):
    run([stamp_tool, tree / SHELL_MODULE, MARKER_LETTERS[kind]], stderr=subprocess.PIPE)


def release_time():
    """The release date the changelog gives: SOURCE_DATE_EPOCH when set (a
    release manager's fixed date), else now."""
    return int(os.environ.get("SOURCE_DATE_EPOCH") or time.time())


# deb --------------------------------------------------------------------------


def deb_depends(root, work):
    """The packages that provide the libraries the executable and the modules
    link (the shell's and the web processes'), with the versions their symbols
    need, as dpkg-shlibdeps finds them."""
    executable = root / EXECUTABLE
    source = work / "shlibdeps"
    (source / "debian").mkdir(parents=True)
    (source / "debian/control").write_text(
        f"Source: {SOURCE_PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n")
    modules = [f"-e{module}" for module in sorted((root / "usr/lib").rglob("*.so"))]
    result = run(["dpkg-shlibdeps", "-O", f"-e{executable}", *modules], cwd=source, capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith("shlibs:Depends="):
            found = [d.strip() for d in line.split("=", 1)[1].split(",") if d.strip()]
            return found + DEB_EXTRA_DEPENDS
    raise PackagingError(f"dpkg-shlibdeps found no libraries in {', '.join(map(str, binaries))}")


def deb_changelog(version):
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(release_time()))
    return (f"{SOURCE_PACKAGE} ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version}.\n\n"
            f" -- {MAINTAINER}  {date}\n")


def installed_size_kib(root):
    size = 0
    for path in root.rglob("*"):
        if "DEBIAN" in path.relative_to(root).parts:
            continue
        size += -(-path.lstat().st_size // 1024) if path.is_file() and not path.is_symlink() else 1
    return size


def build_deb(stage_dir, work, out_dir, version, stamp_tool):
    root = work / "deb"
    copy_tree(stage_dir, root)
    stamp(stamp_tool, root, "deb")
    doc = root / "usr/share/doc" / PACKAGE
    doc.mkdir(parents=True)
    shutil.copyfile(HERE / "copyright", doc / "copyright")
    (doc / "copyright").chmod(0o644)
    # A native package's changelog is changelog.gz (Debian policy 12.7).
    write_gzip(doc / "changelog.gz", deb_changelog(version).encode())
    for directory in (doc.parent, doc):
        directory.chmod(0o755)

    control = root / "DEBIAN"
    control.mkdir(mode=0o755)
    description = "\n".join(f" {line}" if line else " ."
                            for line in [SUMMARY + ".", "", *DESCRIPTION.splitlines()])
    (control / "control").write_text(
        f"Package: {PACKAGE}\n"
        f"Source: {SOURCE_PACKAGE}\n"
        f"Version: {version}\n"
        f"Architecture: amd64\n"
        f"Maintainer: {MAINTAINER}\n"
        f"Installed-Size: {installed_size_kib(root)}\n"
        f"Depends: {', '.join(deb_depends(root, work))}\n"
        f"Section: sound\n"
        f"Priority: optional\n"
        f"Description: {DEB_SYNOPSIS}\n{description}\n")
    sums = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink()):
        relative = path.relative_to(root)
        if relative.parts[0] != "DEBIAN":
            sums.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {relative}\n")
    (control / "md5sums").write_text("".join(sums))
    for name in ("control", "md5sums"):
        (control / name).chmod(0o644)

    package = out_dir / f"{PRODUCT}_{version}_amd64.deb"
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, package],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return package


# rpm --------------------------------------------------------------------------


def rpm_spec(version, tree):
    description = DESCRIPTION
    requires = "".join(f"Requires: {r}\n" for r in RPM_EXTRA_REQUIRES)
    return f"""\
Name: {PACKAGE}
Version: {version}
Release: 1
Summary: {SUMMARY}
License: Proprietary
Packager: {MAINTAINER}
BuildArch: x86_64
{requires}
# rpm finds the linked libraries itself; the executable is stripped and stamped
# already, and nothing may change it after that.
%global debug_package %{{nil}}
%global __os_install_post %{{nil}}
%global _build_id_links none

%description
{description}

%install
cp -a {tree}/. %{{buildroot}}/

%files
%defattr(-,root,root,-)
%attr(0755,root,root) %{{_bindir}}/{PACKAGE}
/usr/lib/{PACKAGE}/
%{{_datadir}}/applications/{PACKAGE}.desktop
%{{_datadir}}/icons/hicolor/*/apps/{PACKAGE}.png
%{{_mandir}}/man1/{PACKAGE}.1.gz
%{{_datadir}}/metainfo/{METAINFO}
%license %{{_datadir}}/licenses/{PACKAGE}/copyright
"""


def build_rpm(stage_dir, work, out_dir, version, stamp_tool):
    tree = work / "rpm-tree"
    copy_tree(stage_dir, tree)
    stamp(stamp_tool, tree, "rpm")
    licenses = tree / "usr/share/licenses" / PACKAGE
    licenses.mkdir(parents=True)
    shutil.copyfile(HERE / "copyright", licenses / "copyright")
    top = work / "rpmbuild"
    spec = work / f"{PACKAGE}.spec"
    spec.write_text(rpm_spec(version, tree))
    run(["rpmbuild", "-bb", "--quiet", "--define", f"_topdir {top}", spec],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    built = top / "RPMS/x86_64" / f"{PACKAGE}-{version}-1.x86_64.rpm"
    package = out_dir / f"{PRODUCT}-{version}-1.x86_64.rpm"
    shutil.move(built, package)
    return package


# AppImage ---------------------------------------------------------------------


# The AppImage magic: "AI" and the type in the ELF identification's padding.
APPIMAGE_MAGIC = b"AI\x02"
# Fixed times, all files owned by root, no extended attributes: the same
# AppDir gives the same image. mksquashfs orders directory entries itself.
# zstd packs small and unpacks fast, and start-up waits on the unpacking.
MKSQUASHFS_OPTIONS = ["-noappend", "-no-xattrs", "-all-root", "-comp", "zstd", "-Xcompression-level", "19",
                      "-quiet", "-no-progress"]


def appimage_runtime(build_dir):
    runtime = build_dir / "packaging/appimage/appimage_runtime"
    if not runtime.is_file():
        raise PackagingError(f"no AppImage runtime in {build_dir}: build the appimage_runtime target "
                             "(scripts/install-deps installs squashfuse and libfuse3 for it)")
    data = runtime.read_bytes()
    if data[:4] != b"\x7fELF" or data[8:11] != APPIMAGE_MAGIC:
        raise PackagingError(f"{runtime} carries no AppImage magic")
    return data


def build_appimage(stage_dir, work, out_dir, version, stamp_tool, *, build_dir):
    """Lays out the AppDir beside the package and packs it: the runtime with
    the AppDir's squashfs image appended. The AppImage uses the system's GTK
    and WebKitGTK; it bundles no libraries."""
    runtime = appimage_runtime(build_dir)
    appdir = out_dir / f"{PRODUCT}.AppDir"
    if appdir.exists():
        shutil.rmtree(appdir)
    copy_tree(stage_dir, appdir)
    stamp(stamp_tool, appdir, "appimage")
    shutil.copyfile(HERE / "appimage/AppRun", appdir / "AppRun")
    (appdir / "AppRun").chmod(0o755)
    shutil.copyfile(HERE / f"{PACKAGE}.desktop", appdir / f"{PACKAGE}.desktop")
    shutil.copyfile(REPO / "icons/128x128@2x.png", appdir / f"{PACKAGE}.png")
    for path in (appdir / f"{PACKAGE}.desktop", appdir / f"{PACKAGE}.png"):
        path.chmod(0o644)
    (appdir / ".DirIcon").symlink_to(f"{PACKAGE}.png")

    image = work / "image.squashfs"
    epoch = os.environ.get("SOURCE_DATE_EPOCH") or "0"
    if not epoch.isdigit():
        raise PackagingError(f"SOURCE_DATE_EPOCH is not a number of seconds: {epoch}")
    # mksquashfs refuses SOURCE_DATE_EPOCH beside the options that say the same.
    env = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    run(["mksquashfs", appdir, image, *MKSQUASHFS_OPTIONS, "-mkfs-time", epoch, "-all-time", epoch],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    package = out_dir / f"{PRODUCT}-{version}-x86_64.AppImage"
    with open(package, "wb") as out:
        out.write(runtime)
        with open(image, "rb") as squashfs:
            shutil.copyfileobj(squashfs, out)
    package.chmod(0o755)
    return package


BUILDERS = {"deb": build_deb, "rpm": build_rpm, "appimage": build_appimage}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=Path, required=True, help="a configured and built tree")
    parser.add_argument("--out-dir", type=Path, required=True, help="where the packages go")
    parser.add_argument("--kinds", default=",".join(KINDS), help="comma-separated: deb, rpm, appimage")
    args = parser.parse_args()
    kinds = [k for k in args.kinds.split(",") if k]
    try:
        unknown = sorted(set(kinds) - set(KINDS))
        if unknown:
            raise PackagingError(f"unknown package kinds: {', '.join(unknown)}")
        if platform.machine() != "x86_64":
            raise PackagingError(f"the shell is packaged for x86_64 only, not {platform.machine()}")
        build_dir = args.build_dir.resolve()
        version = package_version(read_cache(build_dir).get("NELV_VERSION", ""))
        stamp_tool = build_dir / "tools/stamp_bundle"
        if not stamp_tool.is_file():
            raise PackagingError(f"no stamp_bundle in {build_dir}/tools: build the stamp_bundle target")
        out_dir = args.out_dir.resolve()
        out_dir.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="nelv-package-") as temporary:
            work = Path(temporary)
            stage(build_dir, work / "stage")
            for kind in kinds:
                kind_work = work / kind
                kind_work.mkdir()
                builder = BUILDERS[kind]
                if kind == "appimage":
                    builder = functools.partial(builder, build_dir=build_dir)
                print(builder(work / "stage", kind_work, out_dir, version, stamp_tool), flush=True)
    except PackagingError as error:
        print(f"build_packages: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
