#!/usr/bin/env bash
# build.sh in a scratch project of its own shape (a "program" at build/app/velmorix, a package of it):
# after a configure fails, as it does when a package is missing, the next "run" and "package" configure
# again instead of building from a folder that has a cache and no build.ninja.
# Usage: reconfigure.sh BUILD_SH
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "reconfigure: $*"; exit 1; }
cp "$1" "$scratch/build.sh"
mkdir "$scratch/app"
cat >"$scratch/app/velmorix" <<'SH'
#!/bin/sh
echo "velmorix probe $*"
SH
chmod +x "$scratch/app/velmorix"
cat >"$scratch/app/CMakeLists.txt" <<'CMAKE'
add_custom_target(velmorix ALL COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/velmorix .)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/velmorix DESTINATION bin)
CMAKE
project() { # project broken|fine
  {
    echo 'cmake_minimum_required(VERSION 3.25)'
    echo 'project(velmorix VERSION 0.0.0 LANGUAGES NONE)'
    echo 'option(VELMORIX_TESTS "" ON)'
    [ "$1" = fine ] || echo 'message(FATAL_ERROR "a package is missing")'
    echo 'add_subdirectory(app)'
    echo 'set(CPACK_GENERATOR DEB)'
    echo 'set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)'
    echo 'set(CPACK_DEBIAN_PACKAGE_MAINTAINER "probe <probe@example.org>")'
    echo 'include(CPack)'
  } >"$scratch/CMakeLists.txt"
}
cd "$scratch"

project broken
if ./build.sh run --version >out 2>&1; then fail "run succeeds with a configure that fails"; fi
[ -f build/CMakeCache.txt ] && [ ! -f build/build.ninja ] || fail "the failed configure left no cache, or a build.ninja"
project fine
./build.sh package >out 2>&1 || { cat out; fail "package after a failed configure"; }
ls build/velmorix_0.0.0_*.deb >/dev/null || fail "no package"

rm -rf build
project broken
if ./build.sh run >out 2>&1; then fail "run succeeds with a configure that fails"; fi
project fine
./build.sh run --version >out 2>&1 || { cat out; fail "run after a failed configure"; }
tail -1 out | grep -qx 'velmorix probe --version' || { cat out; fail "run does not start the program"; }
echo "reconfigure: run and package configure again after a failed configure"
