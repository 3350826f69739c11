#!/usr/bin/env bash
# Diet tab: manual search, whole-week generation, chip counts and the encrypted cache read on a
# generated catalogue of 10,000 recipes and 2,000 ingredients.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/diet/run.mjs "${RUNS:-30}"
