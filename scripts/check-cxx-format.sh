#!/usr/bin/env bash
# Checks the C++ sources of host/ and service/ against the root .clang-format; with --fix,
# rewrites them instead. Pinned to clang-format 14 (Debian 12): other releases wrap differently.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1-}" = --fix ] && mode=(-i)
mapfile -t files < <(git ls-files -- 'host/*.cpp' 'host/*.hpp' 'host/*.h' 'host/*.cc' 'host/*.in' \
  'service/*.cpp' 'service/*.hpp' 'service/*.h' 'service/*.cc' | grep -E '\.(cpp|hpp|h|cc|hpp\.in|h\.in)$' || true)
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format-14 "${mode[@]}" "${files[@]}"; then
  echo "C++ formatting differs from .clang-format: run scripts/check-cxx-format.sh --fix" >&2
  exit 1
fi
