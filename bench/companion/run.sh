#!/usr/bin/env bash
# Companion: the cost of one countdown tick; with DRIFT=1 also the 26-minute run that measures
# the countdown's drift over a whole focus phase in a hidden page.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/companion/tick.mjs "${TICKS:-60}"
if [ "${DRIFT:-0}" = 1 ]; then
  node --experimental-websocket bench/companion/drift.mjs
else
  echo "(drift over a whole focus phase: DRIFT=1 bash bench/companion/run.sh, about 26 minutes)"
fi
