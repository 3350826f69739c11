#!/usr/bin/env bash
# The invite card: drawing at scale 2 and encoding as PNG.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/share-card/run.mjs "${RUNS:-50}"
