#!/usr/bin/env bash
# Settings tab: opening it, typing into its fields and dragging schedule rows with a large store.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/settings/settings.mjs "${RUNS:-100}"
