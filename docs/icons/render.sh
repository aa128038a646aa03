#!/usr/bin/env bash
# Renders the icon's PNG sizes from the SVG into DIR (default: beside it, the committed copies).
# The test build runs it into a scratch folder and compares, so the PNGs never drift from the SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/hicolor}
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$out/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$here/io.github.velmorix.Velmorix.svg" \
    -o "$out/${size}x${size}/apps/io.github.velmorix.Velmorix.png"
done
