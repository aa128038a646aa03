#!/usr/bin/env bash
# Re-records what headless Chromium gives as the text of every differential case (data/chromium.tsv),
# or, with --compare, prints where the loader's text differs. --outside DIR does the same for the
# suites of others in DIR (see tests/page/Differential.h), recording only hashes (data/outside.tsv)
# with --record; --wpt FILE DIR takes the plain cases of the web-platform-tests innerText getter
# table (getter-tests.js of a checkout) into DIR.
#   tests/page/record-chromium.sh [--compare | --outside DIR [--record | --list] | --wpt FILE DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DVELMORIX_TESTS=ON >/dev/null
cmake --build "$dir" -j2 --target record_chromium >/dev/null
exec "$dir/tests/page/record_chromium" "$@"
