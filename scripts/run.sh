#!/usr/bin/env bash
# Starts Orlune from a finished build: the service on 127.0.0.1:8787 (or, before the
# service exists, a static server for the built web app) and, when a display is present
# and the desktop program is built, the desktop window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PORT=${ORLUNE_PORT:-8787}
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

if [ -x "$BUILD_DIR/service/orlune-service" ]; then
  mkdir -p var
  # The service prints one line once it listens; wait for it, so the window never asks
  # for the catalogues before they are served.
  ready_fifo=$(mktemp -u /tmp/orlune-ready.XXXXXX)
  mkfifo "$ready_fifo"
  "$BUILD_DIR/service/orlune-service" --bind 127.0.0.1 --port "$PORT" \
    --web-root web/dist --catalogue service/catalogue \
    --database "sqlite:var/orlune.db" ${ORLUNE_SERVICE_ARGS:-} >"$ready_fifo" &
  pids+=($!)
  read -r _ <"$ready_fifo" || true
  rm -f "$ready_fifo"
else
  (cd web && exec npx vite preview --host 127.0.0.1 --port "$PORT" --strictPort) &
  pids+=($!)
fi
echo "Orlune is running at http://127.0.0.1:$PORT/  (Ctrl+C to stop)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$BUILD_DIR/host/orlune" ]; then
  "$BUILD_DIR/host/orlune" &
  pids+=($!)
fi
wait -n "${pids[@]}"
