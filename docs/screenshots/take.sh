#!/usr/bin/env bash
# Takes the screenshots beside this script from a test build (BUILD_DIR, default build): the window
# after a search of the fixture journal, and that search's report in headless Chromium.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server"; rm -rf "$work"' EXIT

"$build/tests/fixture/fixture_serve" "$src/tests/fixture/journals" >"$work/addresses" &
server=$!
for _ in $(seq 100); do [ "$(wc -l <"$work/addresses")" -ge 2 ] && break; sleep 0.1; done
export VELMORIX_SERVICE
VELMORIX_SERVICE=$(sed -n 1p "$work/addresses")
# Own settings and cache, and no desktop to open the report on.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data

cd "$work"
QT_QPA_PLATFORM=offscreen "$build/tests/app/velmorix_form1_shot" --search "$here/window.png"
"$build/app/velmorix" search --no-open --to 03 >/dev/null 2>&1
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium --headless "${sandbox[@]}" --disable-gpu --hide-scrollbars --window-size=900,640 \
  --screenshot="$here/report.png" "file://$work/results.tmp.ivory_lamp.2005.01-03.htm" 2>/dev/null
