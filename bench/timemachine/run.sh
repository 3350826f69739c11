#!/usr/bin/env bash
# Time machine: deriving ten years of events and drawing the year timeline and a calendar month.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/timemachine/run.mjs "${RUNS:-60}"
