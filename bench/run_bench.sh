#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them, printing medians: page processing, the cost of a
# progress dot in the window's log, and whole runs online and offline (bench_run). The loader and
# report benchmarks run when named; echo-ir counts the instructions of one Echo2 under callgrind
# (valgrind), a figure that does not move with the machine's load.
#   bench/run_bench.sh                 page, echo and run
#   bench/run_bench.sh page echo       only those
#   bench/run_bench.sh posts           the journal-aware road (--posts-only), with and without entry markup
#   bench/run_bench.sh whole           a whole journal (--year all): loads by kind, requests per comment
#   bench/run_bench.sh research        its offline re-search of 1,000 / 5,000 / 20,000 cached posts
#                                      (about 10 minutes and 2.5 GB of disk the first time; BEFORE=path
#                                      to another build's velmorix to time beside it)
#   BUILD_DIR=build-rel RUNS=3 REPS=9 bench/run_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-rel}
runs=${RUNS:-3}
reps=${REPS:-9}
which=("$@")
[ ${#which[@]} -eq 0 ] && which=(page echo run)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORIX_BENCH=ON >/dev/null
targets=()
for b in "${which[@]}"; do
  case $b in posts) targets+=(bench_run) ;; *) targets+=("bench_${b%-ir}") ;; esac
done
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" >/dev/null

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
for b in "${which[@]}"; do
  echo
  echo "== bench_$b (load average before: $(load))"
  case $b in
    page | echo)
      # Medians of $reps repetitions, interleaved so that a slow minute of the machine spreads over
      # all of them; the libxml2 and normalisation lines are for reference.
      "$dir/bench/bench_$b" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median' | sort -t: -k1,1 -k2,2n -k3,3n
      ;;
    run)
      "$dir/bench/bench_run" --runs "$runs"
      ;;
    research)
      "$dir/bench/bench_research" --runs "$runs" --build --keep "${KEEP:-$dir/research-journals}" \
        ${BEFORE:+--before "$BEFORE"}
      ;;
    posts)
      "$dir/bench/bench_run" --runs "$runs" --posts-only
      "$dir/bench/bench_run" --runs "$runs" --posts-only --entry-markup
      ;;
    echo-ir)
      command -v valgrind >/dev/null || { echo "valgrind is not installed"; continue; }
      out=$(mktemp -d)
      for log in 0 4096 16384 32768 64000; do
        valgrind --tool=callgrind --callgrind-out-file="$out/$log.cg" "$dir/bench/bench_echo" \
          --benchmark_filter="BM_Echo2Dot/log:$log/" --benchmark_min_time=0.000001 >/dev/null 2>&1
        ir=$(callgrind_annotate --inclusive=yes "$out/$log.cg" |
          awk '/Form1::Echo2\(QString const&\)/ && !done { gsub(",", "", $1); print $1; done = 1 }')
        # The calls of Echo2, from the call records of its callers.
        calls=$(awk '
          /^c?fn=\([0-9]+\) velmorix::Form1::Echo2\(QString const&\)$/ { id = $0; sub(/^c?fn=/, "", id); sub(/\).*/, ")", id) }
          /^cfn=/ { s = $0; sub(/^cfn=/, "", s); sub(/\).*/, ")", s); want = (s == id); next }
          /^calls=/ { if (want) { split($0, a, /[= ]/); n += a[2] } want = 0 }
          END { print n + 0 }' "$out/$log.cg")
        echo "log $log: $((ir / calls)) instructions per Echo2 ($calls calls)"
      done
      rm -rf "$out"
      ;;
    loader | report)
      "$dir/bench/bench_$b" 2>/dev/null
      ;;
    whole)
      "$dir/bench/bench_whole"
      ;;
    *)
      echo "unknown benchmark '$b' (page, echo, echo-ir, run, posts, whole, loader, report)" >&2
      exit 2
      ;;
  esac
done
echo
echo "load average after: $(load)"
