#!/usr/bin/env bash
# Set-up in one command: installs what is missing (Debian 12), builds, then opens the program
# ("./build.sh run") or runs every test ("./build.sh test").
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libxml2-dev libicu-dev libpcre2-dev zlib1g-dev libbenchmark-dev qt6-websockets-dev
  chromium xvfb xauth fonts-dejavu-core)
JOBS=$(nproc)

install_deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

case "${1:-run}" in
  run)
    install_deps
    build build
    exec build/app/velmorix "${@:2}"
    ;;
  test)
    install_deps
    build build -DVELMORIX_BENCH=ON
    (cd build && ctest --output-on-failure -j "$JOBS")
    # The same suites again with AddressSanitizer and UndefinedBehaviorSanitizer.
    build build-asan -DVELMORIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$JOBS" -L unit)
    # Each fuzzer for a bounded time from the seed corpus; new inputs go to a scratch folder.
    CC=clang CXX=clang++ build build-fuzz -DVELMORIX_FUZZ=ON
    local_seconds=${VELMORIX_FUZZ_SECONDS:-15}
    for f in page snippets translation encoding; do
      scratch=$(mktemp -d)
      build-fuzz/tests/fuzz/fuzz_$f -max_total_time="$local_seconds" -max_len=65536 -rss_limit_mb=4096 \
        "$scratch" tests/fuzz/corpus/$f > "build-fuzz/fuzz_$f.log" 2>&1 || { tail -50 "build-fuzz/fuzz_$f.log"; exit 1; }
      rm -rf "$scratch"
      echo "fuzz_$f: $(grep -o 'Done [0-9]* runs' "build-fuzz/fuzz_$f.log")"
    done
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
