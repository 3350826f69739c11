#!/usr/bin/env bash
# Service benchmark: the recipe catalogue served by orlune-service and, in the same run,
# by nginx serving the very same precompressed bytes from files (brotli_static). Two
# cases, each with wrk on loopback: the 304 path (the client already holds the Brotli
# form) and the full Brotli answer. Prints a Markdown table for bench/README.md.
#
#   bench/service/run.sh            (after `make build`)
#   DURATION=20 CONNECTIONS=64 REPEAT=5 bench/service/run.sh
#
# Each case runs REPEAT times, the two servers taking turns, and the median run (by
# requests per second) is reported, so a burst of other work on the machine hits both
# sides alike rather than spoiling one figure.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
DURATION=${DURATION:-10}
REPEAT=${REPEAT:-3}
CONNECTIONS=${CONNECTIONS:-32}
WRK_THREADS=${WRK_THREADS:-1}
SERVER_THREADS=${SERVER_THREADS:-2}
service_bin="$BUILD_DIR/service/orlune-service"
[ -x "$service_bin" ] || { echo "build first: $service_bin is missing (make build)" >&2; exit 1; }
scripts/apt-install.sh nginx libnginx-mod-http-brotli-static wrk curl

work=$(mktemp -d /tmp/orlune-bench-service.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# ---- the service, on a free port; its first line says which ------------------------
mkfifo "$work/ready"
started=$(date +%s.%N)
"$service_bin" --bind 127.0.0.1 --port 0 --threads "$SERVER_THREADS" --workers 1 \
  --catalogue service/catalogue --web-root web/dist --database "sqlite:$work/orlune.db" \
  --max-connections-per-client 0 --log-level warn >"$work/ready" &
pids+=($!)
read -r line <"$work/ready"
ready=$(date +%s.%N)
service_port=${line##*:}
service_url="http://127.0.0.1:$service_port/api/recipes?product=orlune"

# ---- nginx with the bytes the service sends --------------------------------------------
mkdir -p "$work/www" "$work/nginx"
curl -sf "$service_url" -o "$work/www/recipes.json"
curl -sf -H 'Accept-Encoding: br' "$service_url" -o "$work/www/recipes.json.br"
curl -sf -H 'Accept-Encoding: gzip' "$service_url" -o "$work/www/recipes.json.gz"
chmod -R a+rX "$work/www"
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<EOF
load_module /usr/lib/nginx/modules/ngx_http_brotli_static_module.so;
worker_processes $SERVER_THREADS;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/json json; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    brotli_static on;
    gzip_static on;
    gzip_vary on;
    add_header Cache-Control no-cache;
  }
}
EOF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
pids+=($!)
nginx_url="http://127.0.0.1:$nginx_port/recipes.json"
for _ in $(seq 100); do curl -sf -o /dev/null "$nginx_url" && break; sleep 0.1; done

# The same bytes on both sides, or the comparison means nothing.
cmp <(curl -sf -H 'Accept-Encoding: br' "$service_url") <(curl -sf -H 'Accept-Encoding: br' "$nginx_url")

etag_of() { curl -sfI -H 'Accept-Encoding: br' "$1" | tr -d '\r' | awk -F': ' 'tolower($1)=="etag"{print $2}'; }

# wrk's --latency block: "99%  1.23ms"; prints "<requests/s> <p99>".
run_wrk() {
  local url=$1; shift
  local out
  out=$(wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@" "$url")
  local rps p99
  rps=$(awk '/^Requests\/sec/{print $2}' <<<"$out")
  p99=$(awk '$1=="99%"{print $2}' <<<"$out")
  echo "$rps $p99"
}

declare -A tag
for server in service nginx; do
  url=${server}_url; url=${!url}
  tag[$server]=$(etag_of "$url")
  status=$(curl -s -o /dev/null -w '%{http_code}' -H 'Accept-Encoding: br' -H "If-None-Match: ${tag[$server]}" "$url")
  [ "$status" = 304 ] || { echo "$server does not answer 304 for its own tag (${tag[$server]}): $status" >&2; exit 1; }
done

declare -A runs
load_before=$(cut -d' ' -f1 /proc/loadavg)
for _ in $(seq "$REPEAT"); do
  for c in 304 br; do
    for server in service nginx; do
      url=${server}_url; url=${!url}
      if [ "$c" = 304 ]; then r=$(run_wrk "$url" -H 'Accept-Encoding: br' -H "If-None-Match: ${tag[$server]}")
      else r=$(run_wrk "$url" -H 'Accept-Encoding: br'); fi
      runs[$server-$c]+="$r"$'\n'
    done
  done
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

# The median run by requests per second: "<requests/s> <p99>".
median() { sort -n <<<"$1" | sed '/^$/d' | awk '{a[NR]=$0} END {print a[int((NR + 1) / 2)]}'; }
declare -A result
for key in "${!runs[@]}"; do result[$key]=$(median "${runs[$key]}"); done

br_size=$(stat -c %s "$work/www/recipes.json.br")
plain_size=$(stat -c %s "$work/www/recipes.json")
gz_size=$(stat -c %s "$work/www/recipes.json.gz")
start_ms=$(python3 -c "print(round(($ready - $started) * 1000))")

echo
echo "recipes answer: $plain_size bytes as is, $gz_size gzip, $br_size Brotli; service ready ${start_ms} ms after launch"
echo "wrk -t$WRK_THREADS -c$CONNECTIONS -d${DURATION}s on loopback, median of $REPEAT runs; both servers with $SERVER_THREADS workers; $(nproc) cores; load average $load_before before, $load_after after"
echo
echo "| case | orlune-service req/s | p99 | nginx req/s | p99 | service / nginx |"
echo "|---|---|---|---|---|---|"
for c in 304 br; do
  read -r s_rps s_p99 <<<"${result[service-$c]}"
  read -r n_rps n_p99 <<<"${result[nginx-$c]}"
  ratio=$(python3 -c "print(f'{$s_rps / $n_rps:.2f}')")
  name=$([ "$c" = 304 ] && echo "304 (If-None-Match, br)" || echo "200 full Brotli body")
  echo "| $name | $s_rps | $s_p99 | $n_rps | $n_p99 | $ratio |"
done
