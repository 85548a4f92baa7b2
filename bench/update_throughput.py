#!/usr/bin/python3
"""Update download benchmark: download + signature check of a large package over
loopback HTTPS, against `curl -o /dev/null` of the same URL plus `minisign -V`
of the same file.

The shell's side is tests/update_driver's `download` mode: the product's
UpdateCheck and download_and_verify, built with the loopback endpoint and
the test key (scripts/build), with no GUI around them. Every round runs the
three programs one after another against the same server, in an order that
rotates; the medians are compared with the targets:

  download + verify  <=  1.0 x (curl + minisign)
  peak resident memory of the process  <=  package size + 40 MiB

Run it as root, so that it gets a network namespace of its own (the port is
the fixed one of the test build):

  NELV_BUILD_DIR=build-update scripts/build
  /usr/bin/python3 bench/update_throughput.py --build build-update
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from harness import network  # noqa: E402
from harness.update_server import UpdateServer, sign  # noqa: E402

MIB = 1 << 20


def _arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=REPO / "build", help="build directory (scripts/build)")
    parser.add_argument("--size-mib", type=int, default=200, help="package size")
    parser.add_argument("--runs", type=int, default=7, help="measured rounds (at least 5)")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured rounds first")
    parser.add_argument("--nice", type=int, default=0,
                        help="niceness of the whole benchmark (server and programs); a negative value "
                             "keeps other work on a shared machine from disturbing the figures")
    return parser.parse_args(argv)


def _run(argv, env):
    """Runs a program to its end; gives (wall seconds, peak resident KiB, stdout)."""
    started = time.perf_counter()
    with subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
        out = proc.stdout.read()
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    took = time.perf_counter() - started
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {err.decode(errors='replace')}")
    return took, usage.ru_maxrss, out


def _package(directory, size):
    path = directory / "NelvMusic-bench.AppImage"
    with open(path, "wb") as out:
        for _ in range(size // MIB):
            out.write(os.urandom(MIB))
    return path


def main(argv):
    args = _arguments(argv)
    build = args.build.resolve()
    driver = build / "tests" / "update_driver" / "update_driver"
    key = build / "test-keys" / "updater.key"
    public_key = build / "test-keys" / "updater.pub"
    for needed in (driver, key, public_key):
        if not needed.exists():
            sys.exit(f"missing {needed}: build with NELV_BUILD_DIR={build} scripts/build")
    isolated = network.isolate()
    if args.nice:
        os.nice(args.nice)

    with tempfile.TemporaryDirectory(prefix="nelv-update-bench-") as temp:
        temp = Path(temp)
        size = args.size_mib * MIB
        package = _package(temp, size)
        signature = sign(package, key, "benchmark package")
        server = UpdateServer(temp / "server")
        server.start()
        try:
            server.add_package(package.name, path=package)
            server.offer("1.56.7", package.name, signature)
            url = server.package_url(package.name)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(temp),
                   "SSL_CERT_FILE": str(server.ca_file)}
            steps = {
                "shell": [str(driver), "download"],
                "curl": ["curl", "-sS", "--fail", "-o", "/dev/null", url],
                "minisign": ["minisign", "-Vq", "-p", str(public_key), "-m", str(package),
                             "-x", str(package) + ".minisig"],
            }
            order = list(steps)
            figures = {name: [] for name in steps}
            for round_number in range(args.warmup + args.runs):
                for name in order:
                    took, peak_kib, out = _run(steps[name], env)
                    if name == "shell":
                        reported = json.loads(out)
                        assert reported["bytes"] == size, reported
                        took = reported["seconds"]  # download + verify, inside the process
                        peak_kib = reported["peak_rss_kib"]
                        before_kib = reported["rss_before_kib"]
                    else:
                        before_kib = 0
                    if round_number >= args.warmup:
                        figures[name].append((took, peak_kib, before_kib))
                order = order[1:] + order[:1]
        finally:
            server.stop()

    def median(name, field):
        return statistics.median(row[field] for row in figures[name])

    shell, curl, minisign = (median(n, 0) for n in ("shell", "curl", "minisign"))
    peak_mib = median("shell", 1) / 1024
    before_mib = median("shell", 2) / 1024
    limit_mib = args.size_mib + 40
    print(f"update throughput: {args.size_mib} MiB package over loopback HTTPS, medians of {args.runs} rounds"
          f" ({'own network namespace' if isolated else 'shared loopback'}, nice {args.nice},"
          f" load average {os.getloadavg()[0]:.1f})")
    for name in ("shell", "curl", "minisign"):
        rows = figures[name]
        print(f"  {name:9} {median(name, 0):7.3f} s   peak RSS {median(name, 1) / 1024:7.1f} MiB   "
              f"runs: {', '.join(f'{row[0]:.3f}' for row in rows)}")
    print(f"  download + verify {shell:.3f} s  vs  curl + minisign {curl + minisign:.3f} s  "
          f"= {shell / (curl + minisign):.2f} x  (target <= 1.00)  {'ok' if shell <= curl + minisign else 'MISSED'}")
    added_mib = peak_mib - before_mib
    # The driver maps the GTK and WebKit libraries it is linked with, as the
    # shell does; what the run itself costs is the growth over that.
    print(f"  peak RSS {peak_mib:.1f} MiB, of which {before_mib:.1f} MiB before the download  vs  "
          f"package + 40 MiB = {limit_mib} MiB  {'ok' if peak_mib <= limit_mib else 'over'}")
    print(f"  the run added {added_mib:.1f} MiB  vs  package + 40 MiB = {limit_mib} MiB  "
          f"{'ok' if added_mib <= limit_mib else 'MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
