#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet.
set -euo pipefail
missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js may come from outside Debian (a newer build on PATH); keep it when present.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
elif [[ " ${missing[*]-} " == *" nodejs "* ]]; then
  missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Right after a machine boots another package manager (unattended upgrades, cloud set-up) often
# holds the package locks: wait for them instead of failing at once. apt's lock timeout covers
# the dpkg lock of the install; the package-list lock of the update it does not wait for, so the
# update is tried again while that lock is held.
lock_wait="${APT_LOCK_TIMEOUT:-900}"
deadline=$((SECONDS + lock_wait))
while ! out=$($sudo apt-get -o "DPkg::Lock::Timeout=${lock_wait}" update -qq 2>&1); do
  if [[ $out != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
    printf '%s\n' "$out" >&2
    exit 1
  fi
  [ -n "${told-}" ] || echo "another package manager holds the package lists; waiting for it (up to ${lock_wait} s)"
  told=1
  sleep 5
done
[ -n "$out" ] && printf '%s\n' "$out"
echo "(if another package manager holds the dpkg lock, the install waits up to ${lock_wait} s for it)"
$sudo apt-get -o "DPkg::Lock::Timeout=${lock_wait}" install -y -qq --no-install-recommends "${missing[@]}"
