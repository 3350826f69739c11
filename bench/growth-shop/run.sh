#!/usr/bin/env bash
# Diet tab: grading 200 growth records by the child references, drawing the BMI-for-age chart of
# 200 records, and the shopping list of a full week on a generated 10,000-recipe catalogue.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/growth-shop/run.mjs "${RUNS:-50}"
