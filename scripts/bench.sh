#!/usr/bin/env bash
# Runs every benchmark folder's run.sh (bench/<area>/run.sh) after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/*/run.sh; do
  echo "== ${script}"
  bash "$script"
done
