#!/usr/bin/env bash
# The password login against a service whose login address misbehaves (fixture_serve --flat-fault):
# an endless body, an endless header line, no answer at all. Prints, per fault, the exit status, the
# wall time, the peak memory (/usr/bin/time -v) and the line the login ends with.
#   bench/login_hostile.sh                          the build in build/
#   BUILD_DIR=build-rel TIMEOUT_S=60 bench/login_hostile.sh
#   VELMORIX=/path/to/another/velmorix bench/login_hostile.sh     (e.g. an older build, side by side)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
program=${VELMORIX:-$dir/app/velmorix}
serve=$dir/tests/fixture/fixture_serve
timeout_s=${TIMEOUT_S:-60}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

printf '%-14s %5s %8s %9s  %s\n' fault exit wall_s peak_MiB line
for fault in huge endlessheader hang; do
  coproc SERVE { exec "$serve" --flat-fault "$fault" tests/fixture/journals; }
  read -r service <&"${SERVE[0]}"
  rm -rf "$home"/{config,cache,data}
  set +e
  printf 'correct horse battery\n' |
    env XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
      VELMORIX_LOAD_TIMEOUT_S="$timeout_s" VELMORIX_SECRET_STORE=file \
      /usr/bin/time -v -o "$home/time" "$program" login --user reader --service "$service" \
      >"$home/out" 2>"$home/err"
  status=$?
  set -e
  kill "$SERVE_PID" 2>/dev/null || true
  wait "$SERVE_PID" 2>/dev/null || true
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$home/time" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  peak=$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$home/time")
  line=$(grep -v '^Password for' "$home/err" | grep -v '^\s*Command' | head -c 200 | tr '\n' ' ')
  printf '%-14s %5s %8s %9s  %s\n' "$fault" "$status" "$wall" "$peak" "$line"
done
