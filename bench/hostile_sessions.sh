#!/bin/sh
# A careless user and a hostile cookie file against the program's sessions: each case runs the real
# program under /usr/bin/time -v in a home of its own and prints its wall time, peak memory, exit
# status and the first line it wrote to stderr. The searches go to the fixture server on loopback.
#
#   bench/hostile_sessions.sh BUILD_DIR [VELMORIX_BINARY]
#
# BUILD_DIR holds fixture_serve (tests/fixture); VELMORIX_BINARY is the program to measure (default
# BUILD_DIR/app/velmorix), so an older build can be measured beside a newer one.
set -eu
build=$(cd "$1" && pwd)
program=${2:-$build/app/velmorix}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tests/fixture/fixture_serve" "$here/tests/fixture/journals" >"$work/addresses" &
server=$!
while [ ! -s "$work/addresses" ]; do sleep 0.1; done
service=$(head -1 "$work/addresses")
host=${service#http://}
host=${host%%:*}
export VELMORIX_SECRET_STORE=file VELMORIX_LOAD_TIMEOUT_S=5 http_proxy= https_proxy= no_proxy=

# Runs the program in a fresh home (unless KEEP=1): "<name> <wall s> <peak MiB> <exit> <stderr line>".
measure() {
  name=$1
  shift
  if [ "${KEEP:-0}" != 1 ]; then
    rm -rf "$work/home"
    mkdir -p "$work/home/config" "$work/home/cache" "$work/home/data"
  fi
  set +e
  (cd "$work" && XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
    XDG_DATA_HOME="$work/home/data" timeout 20 /usr/bin/time -v "$program" "$@" \
    >"$work/out" 2>"$work/err")
  status=$?
  set -e
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err")
  line=$( (grep -v '^	' "$work/err" | grep -v '^Command'; cat "$work/out") | head -1 | cut -c1-110)
  printf '%s | %s | %s MiB | exit %s | %s\n' "$name" "$wall" "$((peak / 1024))" "$status" "$line"
}

# cookies.txt files: N cookies of the service's host, each value B bytes.
cookies() {
  awk -v n="$1" -v b="$2" -v h="$host" 'BEGIN {
    v = "v"; while (length(v) < b) v = v v; v = substr(v, 1, b)
    print "# Netscape HTTP Cookie File"
    for (i = 0; i < n; i++) printf "%s\tFALSE\t/\tFALSE\t0\tc%d\t%s\n", h, i, v
  }' >"$3"
}
cookies 1000000 1 "$work/million.txt"
cookies 1 1000000 "$work/long-line.txt"
cookies 1600 1000 "$work/large.txt"
cookies 12600 1 "$work/small.txt"

search="search --nick ivory_lamp --year 2005 --from 01 --to 01 --text Intel --plain --no-open --service $service"

measure "1 M-line cookies.txt" login --cookies "$work/million.txt" --service "$service"
KEEP=1 measure "  then the session" session --service "$service"
measure "a 1 MB cookie line" login --cookies "$work/long-line.txt" --service "$service"
KEEP=1 measure "  then the session" session --service "$service"
for f in large small; do
  measure "$f cookies: login" login --cookies "$work/$f.txt" --service "$service"
  # shellcheck disable=SC2086
  KEEP=1 measure "  then a search of January 2005" $search
  KEEP=1 measure "  then the session" session --service "$service"
done

mkfifo "$work/fifo"
measure "a FIFO as the cookie file" login --cookies "$work/fifo" --service "$service"

cookies 1 10 "$work/one.txt"
rm -rf "$work/home" && mkdir -p "$work/home/data/velmorix"
echo "the user's own notes" >"$work/notes"
ln -s "$work/notes" "$work/home/data/velmorix/session"
KEEP=1 measure "a session file that is a link" login --cookies "$work/one.txt" --service "$service"
printf '  the link target now begins: %s\n' "$(head -c 40 "$work/notes")"
