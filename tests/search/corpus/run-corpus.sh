#!/usr/bin/env bash
# Runs the journal-aware search ("Search Each Post Once") over a folder of saved post pages and prints,
# for each page of a corpus list, whether its entry, title and date were found and where its words
# were found: two entry-only words "in the entry", one comment-only word "in the comments", one word
# of the site's own chrome nowhere. Each page is served alone, as the only post of a month, by
# fixture_serve on loopback.
#   tests/search/corpus/run-corpus.sh LIST PAGES_FOLDER
# LIST: tab-separated, '#' lines ignored: file, where it is found, title, date, entry word, entry
# word, comment word, chrome word (an empty field: not checked). The pages themselves are never
# committed; only the list is.
set -euo pipefail
list=$(realpath "$1")
pages=$(realpath "$2")
cd "$(dirname "$0")/../../.."
dir=$(realpath "${BUILD_DIR:-build}")
cmake --build "$dir" -j2 --target velmorix fixture_serve >/dev/null

work=$(mktemp -d)
serve_pid=
cleanup() {
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/journals/users/corpus/2011/01" "$work/home" "$work/run"
"$dir/tests/fixture/fixture_serve" "$work/journals" >"$work/serve.out" &
serve_pid=$!
for _ in $(seq 50); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
service=$(head -1 "$work/serve.out")

# One search of the only post; prints where the report says the text was found ("-" for nowhere),
# and the report's link line.
search() {
    (cd "$work/run" && rm -f results.tmp.corpus.* &&
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
            XDG_DATA_HOME="$work/home/data" "$dir/app/velmorix" search --posts-only --plain --no-open \
            --service "$service" --nick corpus --year 2011 --from 1 --to 1 --text "$1" >/dev/null 2>&1 || true)
    local line report charset
    # The report is written in the charset it declares (windows-1251 for Cyrillic words).
    report=$(ls "$work/run"/results.tmp.corpus.* 2>/dev/null | head -1 || true)
    [ -n "$report" ] || { echo "-"; return; }
    charset=$(grep -a -o -m1 'charset=[A-Za-z0-9_-]*' "$report" | cut -d= -f2 || true)
    line=$(iconv -f "${charset:-UTF-8}" -t UTF-8 "$report" | grep -a -m1 '^<a href=.*(1)<br>' || true)
    if [ -z "$line" ]; then
        echo "-"
    else
        sed -E 's/.*, in the (entry and in the comments|entry|comments|page): .*/\1/' <<<"$line"
        echo "$line" >"$work/line"
    fi
}

pass() { if [ "$1" = "$2" ] || [ -z "$3" ]; then echo ok; else echo "NO($1)"; fi; }

printf '%-44s %-6s %-6s %-6s %-9s %-9s %-9s %-6s\n' page entry title date entry1 entry2 comment chrome
total=0 good=0
while IFS=$'\t' read -r file _where title date e1 e2 comment chrome; do
    [ -z "$file" ] || [ "${file:0:1}" = "#" ] && continue
    total=$((total + 1))
    for field in title date e1 e2 comment chrome; do [ "${!field}" = "-" ] && printf -v "$field" '%s' ''; done
    cp "$pages/$file" "$work/journals/users/corpus/1001.html"
    printf '<html><body><a href="{{SERVICE}}/~corpus/1001.html">post</a></body></html>\n' \
        >"$work/journals/users/corpus/2011/01/index.html"
    : >"$work/line"
    w1=$(search "$e1"); w2=$(search "$e2")
    wc=$(search "$comment"); wx=$(search "$chrome")
    link=$(cat "$work/line")
    # The entry is found when an entry word is found in the entry, not in the page.
    entry=$([ "$w1" = entry ] || [ "$w1" = "entry and in the comments" ] && echo ok || echo "NO($w1)")
    shown_title=$(sed -E 's/^<a href="[^"]*">([^<]*)<\/a>.*/\1/; s/&quot;/"/g; s/&#39;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' <<<"$link")
    shown_date=$(sed -nE 's/^<a [^>]*>[^<]*<\/a> \(([^)]*)\),.*/\1/p' <<<"$link")
    t=$([ -z "$title" ] || [ "$shown_title" = "$title" ] && echo ok || echo NO)
    d=$([ -z "$date" ] || [ "$shown_date" = "$date" ] && echo ok || echo NO)
    r1=$(pass "$w1" entry "$e1"); r2=$(pass "$w2" entry "$e2")
    rc=$(pass "$wc" comments "$comment"); rx=$(pass "$wx" - "$chrome")
    printf '%-44s %-6s %-6s %-6s %-9s %-9s %-9s %-6s\n' "$file" "$entry" "$t" "$d" "$r1" "$r2" "$rc" "$rx"
    row="$entry $t $d $r1 $r2 $rc $rx"
    [ "$row" = "ok ok ok ok ok ok ok" ] && good=$((good + 1))
done <"$list"
echo "$good of $total pages: entry, title, date and every word where it belongs"
