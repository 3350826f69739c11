#!/usr/bin/env bash
# The service under attack, each case against a fresh orlune-service with its default
# limits (the repository's catalogue, web/dist when built): resident memory under a flood
# of partial bodies, a normal client's success rate and latency under a flood of slow
# connections, and the drain on SIGTERM. Loopback only; every case stops by itself.
# Prints a Markdown table for bench/README.md.
#
#   bench/service/attacks.sh          (after `make build`; also run by bench/service/run.sh)
#   BODY_CONNECTIONS=4000 SLOW_CONNECTIONS=4500 SLOW_SECONDS=20 bench/service/attacks.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BODY_CONNECTIONS=${BODY_CONNECTIONS:-4000}
SLOW_CONNECTIONS=${SLOW_CONNECTIONS:-4500}
SLOW_SECONDS=${SLOW_SECONDS:-20}
DRAIN_CONNECTIONS=${DRAIN_CONNECTIONS:-64}
service_bin="$BUILD_DIR/service/orlune-service"
[ -x "$service_bin" ] || { echo "build first: $service_bin is missing (make build)" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/orlune-bench-attacks.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Starts a fresh service; sets $pid and $port.
start_service() {
  rm -f "$work/ready" "$work"/orlune.db*
  mkfifo "$work/ready"
  "$service_bin" --bind 127.0.0.1 --port 0 --catalogue service/catalogue --web-root web/dist \
    --database "sqlite:$work/orlune.db" --log-level error "$@" >"$work/ready" &
  pid=$!
  read -r line <"$work/ready"
  port=${line##*:}
}
stop_service() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
field() { python3 -c "import json,sys; print(json.loads(sys.argv[1])$2)" "$1"; }

start_service
idle_rss=$(awk '/^VmRSS/{printf "%.1f", $2 / 1024}' "/proc/$pid/status")
# The flood of the fault report: most of a 1 MiB body to the update check.
big=$(python3 bench/service/attack.py bodies --port "$port" --pid "$pid" \
  --connections "$BODY_CONNECTIONS" --length 1048576 --send 1044480)
stop_service
# The same number of bodies at the route's own limit, which the server must take in.
start_service
small=$(python3 bench/service/attack.py bodies --port "$port" --pid "$pid" \
  --connections "$BODY_CONNECTIONS" --length 16384 --send 15360)
stop_service

start_service
slow=$(python3 bench/service/attack.py slow --port "$port" --connections "$SLOW_CONNECTIONS" \
  --duration "$SLOW_SECONDS")
stop_service

start_service
drain=$(python3 bench/service/attack.py drain --port "$port" --pid "$pid" \
  --connections "$DRAIN_CONNECTIONS")
drain_exit=0
wait "$pid" || drain_exit=$?
pid=
counted=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select coalesce(sum(count),0) from update_checks').fetchone()[0])" "$work/orlune.db")

echo
echo "orlune-service with its default limits; $(nproc) cores; load average $(cut -d' ' -f1 /proc/loadavg) at the end; resident at rest ${idle_rss} MiB"
echo
echo "| attack | figures |"
echo "|---|---|"
echo "| $(field "$big" "['connections']") connections from 20 addresses, each a head and 1,020 KiB of a 1 MiB body to /api/update/check | peak resident $(field "$big" "['peak_rss_mib']") MiB, $(field "$big" "['rss_after_mib']") MiB 5 s after they left; answers $(field "$big" "['answers']") |"
echo "| $(field "$small" "['connections']") connections, each a head and 15 of 16 KiB (the route's limit) | peak resident $(field "$small" "['peak_rss_mib']") MiB, $(field "$small" "['rss_after_mib']") MiB 5 s after they left; answers $(field "$small" "['answers']") |"
echo "| $(field "$slow" "['slow_connections']") slow heads from 20 addresses (a byte every 2 s, reconnecting when cut), ${SLOW_SECONDS} s | normal client: $(field "$slow" "['succeeded']") of $(field "$slow" "['requests']") answered ($(field "$slow" "['success_rate']") %), median $(field "$slow" "['median_ms']") ms, p99 $(field "$slow" "['p99_ms']") ms; failures $(field "$slow" "['failures']") |"
echo "| SIGTERM during $(field "$drain" "['connections']") connections of back-to-back update checks | $(field "$drain" "['in_flight_answered_after_signal']") requests in flight answered after the signal, $(field "$drain" "['sent_before_signal_unanswered']") sent before it unanswered; $(field "$drain" "['answered']") answered, $counted counted; exit code $drain_exit after $(field "$drain" "['drain_seconds']") s |"
