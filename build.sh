#!/usr/bin/env bash
# Set-up in one command on Debian 12: installs the packages that are missing, builds, then opens the
# program ("./build.sh run", in the folder it was started from) or runs every check ("./build.sh
# test"); "./build.sh package" builds the Debian package.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")"
here=$PWD

# What building and running the program needs; the checks need the rest.
# Each find_package and pkg_check_modules of the CMake files has its package here: a fresh Debian 12
# root in CI builds from these lists alone, so one missing shows there.
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxml2-dev libicu-dev libpcre2-dev
  zlib1g-dev qtkeychain-qt6-dev libqt6sql6-sqlite fonts-dejavu-core ca-certificates xdg-utils)
TEST_PACKAGES=(git clang-format clang libclang-rt-14-dev libbenchmark-dev qt6-websockets-dev
  chromium xvfb xauth desktop-file-utils appstream man-db librsvg2-bin file gnome-keyring dbus-daemon time
  # HTML documentation pages of these make the corpus of the differential page-text suite
  libxml2-doc libxslt1-dev libffi-dev libexpat1-dev shared-mime-info valgrind
  # the other parser bench_gumbo measures the page walk with
  libgumbo-dev
  # reads the recorded HTTP cassettes the corpus of real post pages is taken from
  python3-yaml)
PACKAGE_PACKAGES=(dpkg-dev file)
JOBS=${VELMORIX_JOBS:-$(nproc)}

install_deps() { # install_deps PACKAGE...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Without root, and where sudo is missing or refuses (the user is not among its sudoers, no terminal
  # for the password), one line says what to run as root.
  ask_root() {
    echo "build.sh: packages missing; as root run: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 3
  }
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || ask_root
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}"
  if ! "${sudo[@]}" apt-get update -q; then
    [ ${#sudo[@]} -eq 0 ] || ask_root
    exit 3
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure() { # configure DIR [cmake options...]
  local dir=$1; shift
  # A folder that a failed or interrupted configure left (a cache but no build.ninja) is configured
  # anew; cmake keeps what the cache already holds.
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# Configured every time, as the last configure may have failed. The suites stay as a test build left
# them; a first build has none.
configure_program() {
  if [ -f build/CMakeCache.txt ]; then configure build; else configure build -DVELMORIX_TESTS=OFF; fi
}

case "${1:-run}" in
  run)
    install_deps "${RUN_PACKAGES[@]}"
    configure_program
    cmake --build build -j "$JOBS" --target velmorix
    cd "$start"
    exec "$here/build/app/velmorix" "${@:2}"
    ;;
  test)
    install_deps "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    step="the format of the sources"
    # Whatever stops the checks, the last line says which step failed.
    trap 'status=$?; [ $status -eq 0 ] || echo "checks FAILED: $step (exit status $status)" >&2' EXIT
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    step="the build"
    configure build -DVELMORIX_TESTS=ON -DVELMORIX_BENCH=ON
    cmake --build build -j "$JOBS"
    suites=$(cd build && ctest -N | sed -n 's/^Total Tests: //p')
    step="the suites"
    (cd build && ctest --output-on-failure -j "$JOBS")
    # The unit suites again with AddressSanitizer and UndefinedBehaviorSanitizer.
    step="the sanitizer build"
    configure build-asan -DVELMORIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    cmake --build build-asan -j "$JOBS"
    sanitized=$(cd build-asan && ctest -N -L unit | sed -n 's/^Total Tests: //p')
    step="the sanitizer suites"
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$here/tests/lsan.supp \
      UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$JOBS" -L unit)
    # Each fuzzer for a bounded time from the seed corpus; new inputs go to a scratch folder.
    step="the fuzzer build"
    CC=clang CXX=clang++ configure build-fuzz -DVELMORIX_FUZZ=ON
    cmake --build build-fuzz -j "$JOBS"
    seconds=${VELMORIX_FUZZ_SECONDS:-15}
    fuzzers=(page snippets translation encoding httpreader cookies)
    for f in "${fuzzers[@]}"; do
      step="fuzz_$f"
      scratch=$(mktemp -d)
      build-fuzz/tests/fuzz/fuzz_$f -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
        "$scratch" tests/fuzz/corpus/$f >"build-fuzz/fuzz_$f.log" 2>&1 || { tail -50 "build-fuzz/fuzz_$f.log"; false; }
      rm -rf "$scratch"
      echo "fuzz_$f: $(grep -o 'Done [0-9]* runs' "build-fuzz/fuzz_$f.log")"
    done
    trap - EXIT
    echo "all checks passed: $suites tests, $sanitized sanitizer tests, ${#fuzzers[@]} fuzzers"
    ;;
  package)
    install_deps "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    configure_program
    cmake --build build -j "$JOBS"
    rm -f build/velmorix_*.deb
    (cd build && cpack -G DEB >/dev/null)
    ls build/velmorix_*.deb
    ;;
  *)
    echo "usage: $0 [run|test|package]" >&2
    exit 2
    ;;
esac
