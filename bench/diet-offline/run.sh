#!/usr/bin/env bash
# Diet tab offline from the first start: the shipped catalogue snapshot, and what it adds to
# the start-up code (nothing).
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/diet-offline/size.mjs
node bench/diet-offline/run.mjs "${RUNS:-25}"
