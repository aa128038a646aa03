#!/bin/sh
# The page loader's answers that are no page, and redirects that leave the route, against the whole
# program: each case runs `velmorix search` under /usr/bin/time -v against fixture_serve on loopback
# and prints its wall time, peak memory, exit status and the log's line for the case's page, then
# checks what the case must leave behind (the cached copy as it was, the post not searched).
#
#   bench/hostile_loader.sh BUILD_DIR [VELMORIX_BINARY]
#
# BUILD_DIR holds fixture_serve (tests/fixture); VELMORIX_BINARY is the program to measure (default
# BUILD_DIR/app/velmorix), so an older build can be measured beside a newer one. Exit status 1 when
# a check fails.
set -eu
build=$(cd "$1" && pwd)
program=${2:-$build/app/velmorix}
here=$(cd "$(dirname "$0")/.." && pwd)
serve=$build/tests/fixture/fixture_serve
work=$(mktemp -d)
server=
trap 'stop_server; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
export VELMORIX_SECRET_STORE=file VELMORIX_LOAD_TIMEOUT_S=5 http_proxy='' https_proxy='' no_proxy=''
failed=0
runs=0

stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}

# fixture_serve with the given options; sets service, journal (and proxy with --proxy).
start_server() {
  stop_server
  : >"$work/addresses"
  "$serve" "$@" "$here/tests/fixture/journals" >"$work/addresses" 2>"$work/requests" &
  server=$!
  while [ "$(wc -l <"$work/addresses")" -lt 2 ]; do sleep 0.1; done
  sleep 0.1
  service=$(sed -n 1p "$work/addresses")
  journal=$(sed -n 2p "$work/addresses")
  proxy=$(sed -n 3p "$work/addresses")
}

# Runs the program in the home $work/home: "<name> | <wall> | <peak> MiB | exit <status> | <line>",
# the line being the log's first that holds $pattern and the two after it (what came of it). The
# log is kept as $work/<n>.log, n counting the runs.
measure() {
  name=$1
  pattern=$2
  shift 2
  set +e
  (cd "$work" && XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
    XDG_DATA_HOME="$work/home/data" timeout 30 /usr/bin/time -v -o "$work/time" "$program" "$@" \
    >"$work/out" 2>"$work/err")
  status=$?
  set -e
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  peak=$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$work/time")
  runs=$((runs + 1))
  cp "$work/out" "$work/$runs.log"
  line=$(grep -F -A2 -- "$pattern" "$work/out" | head -3 | tr -d '\r' | tr '\n' ' ' | cut -c1-300)
  printf '%s | %s | %s MiB | exit %s | %s\n' "$name" "$wall" "$peak" "$status" "${line:-(no line)}"
}

fresh_home() {
  rm -rf "${work:?}/home"
  mkdir -p "$work/home/config" "$work/home/cache" "$work/home/data"
}

check() {
  if eval "$2"; then
    printf '  ok: %s\n' "$1"
  else
    printf '  FAILED: %s\n' "$1"
    failed=1
  fi
}

# The cached copy of a page: every cache file that holds its address.
cache_sum() {
  grep -rlF -- "$1" "$work/home/cache" 2>/dev/null | sort | xargs -r cat | sha256sum | cut -c1-16
}

month="search --nick ivory_lamp --year 2005 --from 01 --to 01 --text Intel --plain --no-open"
raw=$work/raw
page='<html><body><p>Intel Intel Intel, but packed.</p></body></html>'
printf '%s' "$page" | gzip -n >"$work/page.gz"
gzip -n -c "$work/page.gz" >"$work/page.gz.gz"

# 1. An unsolicited 304 for a page the cache holds: the first search caches 1002.html, the second
# gets a 304 to a request without validators.
start_server --answer /1002.html "$raw"
fresh_home
# shellcheck disable=SC2086
measure "  a search that caches 1002.html" "1002.html" $month --service "$service"
before=$(cache_sum "$journal/1002.html")
check "the cache holds 1002.html" "[ -n \"\$(grep -rlF '$journal/1002.html' '$work/home/cache')\" ]"
printf 'HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n' >"$raw"
# shellcheck disable=SC2086
measure "a 304 to a request without validators" "1002.html" $month --service "$service"
check "the failed load is named" "grep -q 'HTTP 304 (Not Modified) to a request that asked for no such answer' '$work/out'"
check "the cached copy of 1002.html is unchanged ($before)" "[ \"\$(cache_sum '$journal/1002.html')\" = '$before' ]"
rm -f "$raw"

# 2. Transfer-Encoding: gzip, chunked (a real gzip body in one chunk).
{
  printf 'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: gzip, chunked\r\n\r\n'
  printf '%x\r\n' "$(wc -c <"$work/page.gz")"
  cat "$work/page.gz"
  printf '\r\n0\r\n\r\n'
} >"$raw"
fresh_home
# shellcheck disable=SC2086
measure "Transfer-Encoding: gzip, chunked" "1002.html" $month --service "$service"
check "the coding is named" "grep -q 'gzip, chunked' '$work/out'"
check "the packed words are not searched as text" \
  "[ -s '$work/results.tmp.ivory_lamp.2005.01-01.htm' ] && ! grep -q 'but packed' '$work/out' '$work/results.tmp.ivory_lamp.2005.01-01.htm'"

# 3. Content-Encoding over two fields (gzip twice).
{
  printf 'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Encoding: gzip\r\n'
  printf 'Content-Length: %s\r\n\r\n' "$(wc -c <"$work/page.gz.gz")"
  cat "$work/page.gz.gz"
} >"$raw"
fresh_home
# shellcheck disable=SC2086
measure "Content-Encoding in two fields" "1002.html" $month --service "$service"
check "the coding is named" "grep -q 'gzip, gzip' '$work/out'"
rm -f "$raw"

# 4. The journal road: a post that redirects off the journal (to the service's off-site page).
printf 'HTTP/1.1 302 Found\r\nLocation: {{SERVICE}}/offsite/news.html\r\nContent-Length: 0\r\n\r\n' >"$raw"
fresh_home
measure "a post redirecting off the journal (--posts-only)" "1002.html" \
  search --nick ivory_lamp --year 2005 --from 01 --to 01 --text Intel --plain --no-open --posts-only \
  --service "$service"
check "the post is not searched" "grep -q 'not a post of this journal' '$work/out'"
rm -f "$raw"

# 5. A public host redirecting to a loopback address: the service's own host shapes behind the
# fixture as a proxy; the post on ivory-lamp.lj.test sends the loader to 127.0.0.1.
start_server --proxy --answer /1002.html "$raw"
printf 'HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%s/1002.html\r\nContent-Length: 0\r\n\r\n' \
  "${proxy##*:}" >"$raw"
fresh_home
# shellcheck disable=SC2086
http_proxy=$proxy measure "a redirect from a public host to 127.0.0.1" "1002.html" $month \
  --service "$service"
check "the redirect is refused" "grep -q 'to the local address 127.0.0.1 was refused' '$work/out'"

# 6. The journal road on the service's host shapes: a post that redirects to another site.
printf 'HTTP/1.1 302 Found\r\nLocation: http://offsite.test/offsite/news.html\r\nContent-Length: 0\r\n\r\n' >"$raw"
fresh_home
http_proxy=$proxy measure "a post redirecting to another site (--posts-only)" "1002.html" \
  search --nick ivory_lamp --year 2005 --from 01 --to 01 --text Intel --plain --no-open --posts-only \
  --service "$service"
check "the post is not searched" "grep -q 'not a post of this journal' '$work/out'"
rm -f "$raw"

# 7. The User-Agent of every request names no file.
start_server --requests
fresh_home
# shellcheck disable=SC2086
measure "the User-Agent of a month's search" "results" $month --service "$service"
stop_server
agent=$(cut -f2 "$work/requests" | sort -u)
printf '  User-Agent: %s\n' "$agent"
check "one User-Agent, no file name in it" \
  "[ \"\$(printf '%s\n' \"\$agent\" | wc -l)\" = 1 ] && ! printf '%s' \"\$agent\" | grep -qE '\\.(html?|bml|php)'"

# An https to http redirect needs the program to trust the fixture's certificate, which only the
# machine's own store can make it do: not measured here (the suites test it with the test CA).
exit "$failed"
