#!/usr/bin/env bash
# Today tab: drawing the whole tab and ticking a box with a ten-year store.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/today/today.mjs "${RUNS:-200}"
