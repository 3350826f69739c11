#!/usr/bin/env bash
# Diet tab offline from the first start: the shipped catalogue snapshot, what it adds to
# the start-up code (nothing), and what a first start costs before the app runs at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/diet-offline/size.mjs
node bench/diet-offline/run.mjs "${RUNS:-25}"
node bench/diet-offline/floor.mjs "${RUNS:-25}"
