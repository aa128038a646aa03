#!/bin/sh
# What "cmake --install --strip" puts in place, checked in a scratch prefix as a desktop reads it: the
# files of the menu entry, icon, metainfo, manual and help, a stripped binary that names no folder
# of the sources, and the installed files passing the same validators as the sources.
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_tree: $*"; exit 1; }

command -v file >/dev/null || fail "file(1) is missing: it tells whether the binary is stripped"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
id=io.github.velmorix.Velmorix
for f in bin/velmorix share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/man/man1/velmorix.1.gz share/velmorix/help.en.html share/velmorix/help.ru.html \
  share/doc/velmorix/copyright share/icons/hicolor/scalable/apps/$id.svg; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 24 32 48 64 128 256; do
  cmp -s "$src/docs/icons/hicolor/${size}x$size/apps/$id.png" "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" ||
    fail "the ${size}x$size icon is not the one the window shows"
done
file "$prefix/bin/velmorix" | grep -q ', stripped' || fail "the binary is not stripped"
if grep -qF "$src" "$prefix/bin/velmorix"; then fail "the binary names the source folder $src"; fi

# The entry starts the installed binary and names the installed icon.
entry=$prefix/share/applications/$id.desktop
grep -qx "Exec=velmorix" "$entry" || fail "the entry does not start velmorix"
grep -qx "Icon=$id" "$entry" || fail "the entry does not name the icon $id"
desktop-file-validate "$entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "the installed metainfo does not validate"
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$prefix/share/man/man1/velmorix.1.gz" 2>&1 >/dev/null)
[ -z "$out" ] || fail "man: $out"
# The manual is the page man shows for velmorix(1) under that prefix.
MANPATH=$prefix/share/man man -w velmorix | grep -qx "$prefix/share/man/man1/velmorix.1.gz" ||
  fail "man velmorix does not find the installed page"
echo "install_tree: all in place"
