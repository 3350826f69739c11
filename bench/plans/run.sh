#!/usr/bin/env bash
# Plans tab: drawing it with 50 plans and 20,000 log entries on each half, logging and deleting.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/plans/plans.mjs "${RUNS:-50}"
