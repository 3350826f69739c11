#!/usr/bin/env bash
# Account service benchmark, SQLite and PostgreSQL side by side in one run: sign-in
# latency with CLIENTS concurrent clients (each sign-in checks an Argon2id hash), and the
# cloud copy's push (all fourteen items in one call) and pull (one item) throughput.
# PostgreSQL is a private server started here in a temporary folder (initdb, a free port,
# as the user nobody when run as root), never a system service. Prints a Markdown table
# for bench/README.md.
#
#   bench/service/accounts.sh            (after `make build`)
#   DURATION=30 CLIENTS=10 ITEM_KIB=16 bench/service/accounts.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
DURATION=${DURATION:-15}
CLIENTS=${CLIENTS:-10}
ITEM_KIB=${ITEM_KIB:-8}   # size of each of the fourteen items pushed
WORKERS=${WORKERS:-2}     # the service's store threads (and PostgreSQL connections)
service_bin="$BUILD_DIR/service/orlune-service"
[ -x "$service_bin" ] || { echo "build first: $service_bin is missing (make build)" >&2; exit 1; }
scripts/apt-install.sh wrk curl jq postgresql

work=$(mktemp -d /tmp/orlune-bench-accounts.XXXXXX)
chmod 755 "$work"
pids=()
pg_pid=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # The server itself (runuser in front of it passes no signal on): a fast shutdown.
  if [ -f "$work/pg/data/postmaster.pid" ]; then
    kill -INT "$(head -1 "$work/pg/data/postmaster.pid")" 2>/dev/null || true
  elif [ -n "$pg_pid" ]; then
    kill -INT "$pg_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# ---- a private PostgreSQL --------------------------------------------------------------
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$pg_bin/initdb" ] || { echo "PostgreSQL is not installed" >&2; exit 1; }
as_pg=()
mkdir "$work/pg"
if [ "$(id -u)" = 0 ]; then as_pg=(runuser -u nobody --); chown nobody: "$work/pg"; fi
pg_password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
echo "$pg_password" >"$work/pg/password"
[ "$(id -u)" = 0 ] && chown nobody: "$work/pg/password"
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/data" -U orlune --pwfile="$work/pg/password" \
  --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --no-locale >"$work/pg/initdb.log" 2>&1
pg_port=$(free_port)
# Commits are not flushed one by one, as SQLite's WAL with synchronous=NORMAL does not:
# a power cut may lose the last moments, never corrupts.
"${as_pg[@]}" "$pg_bin/postgres" -D "$work/pg/data" -p "$pg_port" -c listen_addresses=127.0.0.1 \
  -c unix_socket_directories="$work/pg" -c synchronous_commit=off >"$work/pg/server.log" 2>&1 &
pg_pid=$!
for _ in $(seq 300); do "$pg_bin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" && break; sleep 0.1; done
PGPASSWORD=$pg_password psql -q -h 127.0.0.1 -p "$pg_port" -U orlune -d postgres -c 'CREATE DATABASE bench'
pg_url="postgresql://orlune:$pg_password@127.0.0.1:$pg_port/bench"

# ---- the request bodies ----------------------------------------------------------------
python3 - "$work" "$ITEM_KIB" <<'PY'
import json, sys
work, kib = sys.argv[1], int(sys.argv[2])
kinds = ["schedule", "tasks", "alarms", "taskCheck", "reading", "milestoneDone",
         "shortTermMilestones", "readingPlans", "plans", "planLogs", "profile", "companion",
         "recipe", "companionHistory"]
entry = {"date": "2026-09-14", "title": "读绘本 20 分钟", "done": True, "minutes": 20}
per = max(1, kib * 1024 // len(json.dumps(entry, ensure_ascii=False).encode()))
items = {k: [dict(entry, id=i) for i in range(per)] for k in kinds}
open(f"{work}/items.json", "w").write(json.dumps(items, ensure_ascii=False))
PY
cat >"$work/post.lua" <<'LUA'
local f = assert(io.open(os.getenv("BODY_FILE"), "rb"))
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "application/json"
wrk.headers["X-Product"] = "orlune"
if os.getenv("TOKEN") ~= "" then wrk.headers["Authorization"] = "Bearer " .. os.getenv("TOKEN") end
LUA
cat >"$work/get.lua" <<'LUA'
wrk.headers["X-Product"] = "orlune"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("TOKEN")
LUA

# wrk's --latency block: prints "<requests/s> <p50> <p99> <failures>".
run_wrk() {
  local script=$1 url=$2 out
  out=$(wrk -t2 -c"$CLIENTS" -d"${DURATION}s" --timeout 10s --latency -s "$script" "$url")
  awk '/^Requests\/sec/{rps=$2} $1=="50%"{p50=$2} $1=="99%"{p99=$2}
       /Non-2xx/{bad+=$NF} /Socket errors/{bad+=$4+$6+$8+$10}
       END{printf "%s %s %s %d\n", rps, p50, p99, bad}' <<<"$out"
}

declare -A result
load_before=$(cut -d' ' -f1 /proc/loadavg)
for store in sqlite postgresql; do
  db="sqlite:$work/orlune.db"
  [ "$store" = postgresql ] && db=$pg_url
  mkfifo "$work/ready-$store"
  "$service_bin" --bind 127.0.0.1 --port 0 --threads 2 --workers "$WORKERS" \
    --catalogue service/catalogue --web-root service/tests/fixtures/web --database "$db" \
    --max-connections-per-client 0 --log-level warn >"$work/ready-$store" &
  pids+=($!)
  read -r line <"$work/ready-$store"
  base="http://127.0.0.1:${line##*:}"

  # One account: announce a device, bind a name, and keep the token.
  id=$(python3 -c 'import secrets; print("".join(secrets.choice("ABCDEFGHJKLMNPQRSTUVWXYZ23456789") for _ in range(8)))')
  post() { curl -sf -X POST -H 'Content-Type: application/json' -H 'X-Product: orlune' "${@:3}" -d "$2" "$base$1"; }
  token=$(post /api/mine/register "{\"anonId\":\"$id\",\"product\":\"orlune\"}" | jq -r .sessionToken)
  post /api/mine/bind "{\"anonId\":\"$id\",\"username\":\"bench$id\",\"password\":\"bench123\"}" \
    -H "Authorization: Bearer $token" >/dev/null
  echo "{\"username\":\"bench$id\",\"password\":\"bench123\"}" >"$work/login.json"
  jq -c --arg id "$id" '{anonId: $id, items: .}' "$work/items.json" >"$work/push.json"
  post /api/mine/data "@$work/push.json" -H "Authorization: Bearer $token" >/dev/null

  # wrk stops sending at the end of a case, but sign-ins it sent may still wait for a hash:
  # the health check goes through the same store threads, so its answer means they are done.
  settle() { curl -s --max-time 300 -o /dev/null "$base/api/health"; }
  result[$store-push]=$(BODY_FILE="$work/push.json" TOKEN="$token" run_wrk "$work/post.lua" "$base/api/mine/data")
  settle
  result[$store-pull]=$(TOKEN="$token" run_wrk "$work/get.lua" "$base/api/mine/data?kind=tasks&anonId=$id")
  settle
  result[$store-login]=$(BODY_FILE="$work/login.json" TOKEN="" run_wrk "$work/post.lua" "$base/api/mine/login")
  settle
  kill -TERM "${pids[-1]}"; wait "${pids[-1]}" || true
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

push_kib=$(( $(stat -c %s "$work/push.json") / 1024 ))
echo
echo "wrk -t2 -c$CLIENTS -d${DURATION}s on loopback; service with 2 threads, $WORKERS store workers" \
     "(PostgreSQL: $WORKERS connections, SERIALIZABLE), --password-hashes 2; push: 14 items in one" \
     "call (${push_kib} KiB), pull: one item; $(nproc) cores; load average $load_before before," \
     "$load_after after"
echo
echo "| case | SQLite req/s | p50 | p99 | PostgreSQL req/s | p50 | p99 |"
echo "|---|---|---|---|---|---|---|"
for c in push pull login; do
  read -r s_rps s_p50 s_p99 s_bad <<<"${result[sqlite-$c]}"
  read -r p_rps p_p50 p_p99 p_bad <<<"${result[postgresql-$c]}"
  note=""
  [ "$s_bad" != 0 ] || [ "$p_bad" != 0 ] && note=" (failed answers: SQLite $s_bad, PostgreSQL $p_bad)"
  echo "| $c$note | $s_rps | $s_p50 | $s_p99 | $p_rps | $p_p50 | $p_p99 |"
done
