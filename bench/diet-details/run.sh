#!/usr/bin/env bash
# Diet tab: link index, linking, dish detail and the on-demand panel on a generated catalogue.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/diet-details/run.mjs "${RUNS:-30}"
