#!/usr/bin/env bash
# Builds what the start-up benchmark compares and runs it:
#   the shell with loopback values (scripts/build into build-bench/),
#   the floor program (bench/floor/floor.c into build-bench/bench/),
#   the paint watcher (bench/startup/paint_watch.c, beside it),
#   Debian's Chromium (installed when missing).
# Arguments go to bench/startup_bench.py (--help lists them). Set
# NELV_BENCH_NO_BUILD=1 to measure what is already built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NELV_BUILD_DIR:-$root/build-bench}

needed=(chromium python3-xlib xvfb openbox dbus x11-utils)
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "${NELV_BENCH_NO_BUILD:-0}" != 1 ]; then
  # The shipped watch on the web process and hidden retry: the test build's
  # reads its memory every 2 s, which the idle window would count.
  NELV_BUILD_DIR=$build NELV_WEB_PROCESS_CHECK_SECONDS=60 NELV_WEB_PROCESS_FOOTPRINT_SECONDS=600 \
    NELV_WEB_PROCESS_QUIET_SECONDS=300 NELV_WEB_PROCESS_PAUSED_SECONDS=1800 NELV_WEB_PROCESS_HEADROOM_MIB=256 \
    NELV_HIDDEN_SITE_RETRY_SECONDS=60 "$root/scripts/build"
  mkdir -p "$build/bench"
  # shellcheck disable=SC2046 # pkg-config prints several words on purpose
  gcc -O2 -Wall -Wextra -o "$build/bench/floor" "$root/bench/floor/floor.c" \
    $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
  gcc -O2 -Wall -Wextra -o "$build/bench/paint_watch" "$root/bench/startup/paint_watch.c" -lX11
fi

exec /usr/bin/python3 "$root/bench/startup_bench.py" \
  --shell "$build/src/nelv" --floor "$build/bench/floor" --paint-watch "$build/bench/paint_watch" --out "$build/bench-results" "$@"
