#!/usr/bin/env bash
# Re-records what headless Chromium gives as the text of every differential case (data/chromium.tsv),
# or, with --compare, prints where the loader's text differs; --wpt FILE takes the plain cases of the
# web-platform-tests innerText getter table (getter-tests.js of a checkout) into data/, to record.
#   tests/page/record-chromium.sh [--compare | --wpt path/to/getter-tests.js]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DVELMORIX_TESTS=ON >/dev/null
cmake --build "$dir" -j2 --target record_chromium >/dev/null
exec "$dir/tests/page/record_chromium" "$@"
