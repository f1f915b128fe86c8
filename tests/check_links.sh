#!/bin/sh
# Every relative Markdown link of README.md and docs/*.md names an existing file (and, with
# a #anchor, a heading of that file), and README.md stays short enough to read first.
# Links inside code (fenced blocks and `spans`) and links with a scheme (https:, mailto:)
# are not checked.
# usage: check_links.sh [SOURCE_DIR] [README_LIMIT_BYTES]
set -eu
root=${1:-$(dirname "$0")/..}
limit=${2:-12000}
cd "$root"

# The links of one file, one "line<TAB>target" a line.
links() {
    awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            if (match(line, /^[ \t]*\[[^]]+\]:[ \t]*[^ \t]+/)) {
                ref = substr(line, RSTART, RLENGTH)
                sub(/^[ \t]*\[[^]]+\]:[ \t]*/, "", ref)
                print NR "\t" ref
                next
            }
            while (match(line, /\]\([^)]*\)/)) {
                target = substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
                sub(/^[ \t]*</, "", target); sub(/>[ \t]*$/, "", target)
                sub(/[ \t].*$/, "", target)
                print NR "\t" target
            }
        }' "$1"
}

# The anchors of one file's headings, one a line, as the usual renderers make them:
# lower case, punctuation dropped, blanks as "-", a repeated one numbered from -1.
anchors() {
    awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced || !/^#+[ \t]/ { next }
        {
            text = $0
            sub(/^#+[ \t]+/, "", text); sub(/[ \t]+#*[ \t]*$/, "", text)
            text = tolower(text)
            gsub(/[^a-z0-9 _-]/, "", text)
            gsub(/ /, "-", text)
            n = seen[text]++
            print (n ? text "-" n : text)
        }' "$1"
}

status=0
count=0
tab=$(printf '\t')
for file in README.md docs/*.md; do
    [ -f "$file" ] || continue
    dir=$(dirname "$file")
    list=$(links "$file")
    [ -n "$list" ] || continue
    while IFS=$tab read -r line target; do
        case $target in
            *:*) continue ;;   # a scheme: not a file of this tree
        esac
        count=$((count + 1))
        path=${target%%#*}
        anchor=
        case $target in *'#'*) anchor=${target#*#} ;; esac
        if [ -z "$path" ]; then
            dest=$file
        else
            dest=$dir/$path
        fi
        if [ ! -e "$dest" ]; then
            echo "$file:$line: broken link: $target ($dest does not exist)"
            status=1
            continue
        fi
        if [ -n "$anchor" ]; then
            if [ -d "$dest" ] || ! anchors "$dest" | grep -qxF -- "$anchor"; then
                echo "$file:$line: broken link: $target (no heading #$anchor in $dest)"
                status=1
            fi
        fi
    done <<EOF
$list
EOF
done

# No link at all means the pages lost their links or this script its reading of them.
if [ "$count" -eq 0 ]; then
    echo "no relative link found in README.md and docs/*.md"
    status=1
fi

size=$(wc -c < README.md)
if [ "$size" -gt "$limit" ]; then
    echo "README.md: $size bytes, more than $limit: move the detail into docs/"
    status=1
fi
echo "$count relative links checked; README.md $size bytes (limit $limit)"
exit $status
