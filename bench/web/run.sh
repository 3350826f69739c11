#!/usr/bin/env bash
# Web app start-up and shipped size.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/web/size.mjs
node bench/web/chunks.mjs
node bench/web/startup.mjs "${RUNS:-25}"
