#!/usr/bin/env bash
# Desktop host against WebKitGTK's MiniBrowser, in one run under Xvfb. Needs a finished
# build (make build). Prints a JSON report; the figures go into bench/README.md.
#   bash bench/host/run.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-5}
MINIBROWSER=${MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}
OUT=bench/out/host
mkdir -p "$OUT"
[ -x "$BUILD_DIR/host/orlune" ] || { echo "build first: make build" >&2; exit 1; }
[ -x "$MINIBROWSER" ] || { echo "MiniBrowser not found at $MINIBROWSER" >&2; exit 1; }

g++ -std=c++20 -O2 -o "$OUT/host_bench" bench/host/host_bench.cpp -Ihost/tests \
  $(pkg-config --cflags --libs x11 libcurl)

# The embedded assets: the table generator reports raw and compressed sizes.
"$BUILD_DIR/host/orlune-embed-assets" web/dist "$OUT/assets.cpp" bench_assets | tee "$OUT/assets.txt"

# Each program gets fresh per-user folders of its own for the run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
# The bridge calls save pictures below the home folder: a home of the run's own.
mkdir -p "$work/home"
export HOME="$work/home"
unset USERPROFILE
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
  "$OUT/host_bench" "$BUILD_DIR/host/orlune" "$MINIBROWSER" web/dist "$ROUNDS" \
  | tee "$OUT/report.json"
