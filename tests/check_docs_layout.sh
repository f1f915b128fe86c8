#!/bin/sh
# What the structure pages of docs/ say about the source layout and the texts holds:
# - library-files.md: its file table and the folder src/native/trsmp/ name the same files
#   (a header of a .cpp of the table goes with it, as the page says), its pairs and native
#   tests exist, and its method index matches the JNICALL functions file for file;
# - failures-and-messages.md: each verb of its table is declared, each file of its messages
#   table holds the quoted texts the table gives it, and each file that defines a message
#   constant is in that table;
# - architecture.md: no part includes a header of a part beside or above it, nor names
#   another part's folder in its CMakeLists.txt;
# - every path under src/, tests/, bench/ or cmake/ that one of these pages names exists.
# Every failed claim is one line; exit 1 if there is any.
# usage: check_docs_layout.sh [SOURCE_DIR]
#        check_docs_layout.sh --self-test SOURCE_DIR  (each fault of a table, made in a copy,
#                                                     is reported with its line)
set -eu

if [ "${1:-}" = "--self-test" ]; then
    source_dir=$(cd "$2" && pwd)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # fault: a shell command run in the copy ~~ what the check must then report
    while IFS= read -r line; do
        fault=${line%% ~~ *}
        expected=${line#* ~~ }
        rm -rf "$scratch/copy"
        mkdir "$scratch/copy"
        (cd "$source_dir" && cp -r docs src tests bench cmake "$scratch/copy/")
        (cd "$scratch/copy" && eval "$fault")
        if out=$("$0" "$scratch/copy" 2>&1); then
            echo "not reported: $fault"
            exit 1
        fi
        echo "$out" | grep -qF -- "$expected" || {
            echo "after: $fault"
            echo "expected: $expected"
            echo "got: $out"
            exit 1
        }
    done <<'FAULTS'
sed -i '/^| `trace_texts.h` |/d' docs/library-files.md ~~ src/native/trsmp/trace_texts.h is neither in the file table
touch src/native/trsmp/extra.cpp src/native/trsmp/extra.h ~~ src/native/trsmp/extra.cpp is not in the file table
rm src/native/trsmp/divizira.map ~~ names divizira.map, which src/native/trsmp/ does not hold
rm src/native/trsmp/divizira_users.h ~~ src/native/trsmp/divizira_users.cpp has no header of the same name
sed -i 's/^| `RSMConfigLocked()` | `divizira_door.cpp` |/| `RSMConfigLocked()` | `divizira_users.cpp` |/' docs/library-files.md ~~ the method index and the JNICALL functions differ
touch tests/native/test_extra.cpp ~~ does not name the native test tests/native/test_extra.cpp
sed -i 's/"No controllers"/"No controller found"/' docs/failures-and-messages.md ~~ "No controller found" is not in src/native/trsmp/divizira_config_queries.cpp
sed -i '/^| `fail_composed(env, cause)`/s/fail_composed/fail_after/' docs/failures-and-messages.md ~~ the verb fail_after is declared in neither
sed -i '/`divizira_door.cpp` |$/d' docs/failures-and-messages.md ~~ src/native/trsmp/divizira_door.cpp defines messages but is not in the messages table
sed -i '1i #include "jni_utils.h"' src/conformance/main.cpp ~~ src/conformance includes jni_utils.h
sed -i 's|`src/common/`|`src/commons/`|' docs/architecture.md ~~ names src/commons/, which does not exist
FAULTS
    echo "each fault of the table was reported"
    exit 0
fi

cd "${1:-$(dirname "$0")/..}"
lib=src/native/trsmp
status=0
fail() {
    echo "$*"
    status=1
}

# The rows of the table whose header line matches the pattern, the header and the
# separator left out.
table() {
    awk -v header="$2" '
        in_table && !/^\|/ { exit }
        in_table && !/^\|[- |]+\|$/ { print }
        !in_table && $0 ~ header { in_table = 1 }' "$1"
}

# Cell n (from 1) of a table row.
cell() {
    echo "$1" | awk -F'|' -v n="$2" '{ print $(n + 1) }'
}

# The `backticked` names of a text, one a line.
backticked() {
    echo "$1" | grep -o '`[^`]*`' | tr -d '`' || true
}

# --- library-files.md -----------------------------------------------------------------
page=docs/library-files.md
listed=$(table $page '^\| File \| Role \|$' | while IFS= read -r row; do backticked "$(cell "$row" 1)"; done)
[ -n "$listed" ] || fail "$page: no file table found"
for f in $listed; do
    [ -e "$lib/$f" ] || fail "$page: the file table names $f, which $lib/ does not hold"
done
for path in "$lib"/*; do
    f=${path##*/}
    [ "$f" = CMakeLists.txt ] && continue
    if ! echo "$listed" | grep -qx "$f"; then
        case $f in
            *.h) echo "$listed" | grep -qx "${f%.h}.cpp" ||
                     fail "$page: $lib/$f is neither in the file table nor the header of a .cpp there" ;;
            *) fail "$page: $lib/$f is not in the file table" ;;
        esac
    fi
    case $f in
        *.cpp) [ -e "$lib/${f%.cpp}.h" ] || fail "$page: $lib/$f has no header of the same name" ;;
    esac
done

for f in $(table $page '^\| Native methods \| Converter \|$' | while IFS= read -r row; do backticked "$row"; done); do
    case $f in
        */) [ -d "$f" ] || fail "$page: the pairs table names the folder $f, which does not exist" ;;
        *) [ -e "$lib/$f" ] || [ -e "src/platform/door/$f" ] ||
               fail "$page: the pairs table names $f, in neither $lib/ nor src/platform/door/" ;;
    esac
done

named_tests=$(grep -o 'test_[a-z_]*\.cpp' $page | sort -u)
[ -n "$named_tests" ] || fail "$page: names no native test"
for f in $named_tests; do
    [ -e "tests/native/$f" ] || fail "$page: names the native test $f, which tests/native/ does not hold"
done
for path in tests/native/test_*.cpp; do
    echo "$named_tests" | grep -qx "${path##*/}" || fail "$page: does not name the native test $path"
done

# "name file" of each row of the index and of each JNICALL function; getLinks__ and
# getLinks__II are both getLinks.
index=$(table $page '^\| Native method \| File \|$' | while IFS= read -r row; do
    method=$(backticked "$(cell "$row" 1)")
    echo "${method%%(*} $(backticked "$(cell "$row" 2)")"
done | sort)
code=$(grep -H 'JNICALL' "$lib"/*.cpp | sed -n 's|^[^:]*/\([^/:]*\):.*_DIVizira_\([A-Za-z]*\).*|\2 \1|p' | sort)
[ -n "$code" ] || fail "$lib: no JNICALL function found"
[ "$index" = "$code" ] || {
    fail "$page: the method index and the JNICALL functions differ (< index, > code):"
    echo "$index" >/tmp/docs_layout_index.$$
    echo "$code" | diff /tmp/docs_layout_index.$$ - | grep '^[<>]' || true
    rm -f /tmp/docs_layout_index.$$
}

# --- failures-and-messages.md ---------------------------------------------------------
page=docs/failures-and-messages.md
verbs=$(table $page '^\| Call \| What it does' | while IFS= read -r row; do
    backticked "$(cell "$row" 1)" | sed -n 's/^\([a-z_]*\)(.*/\1/p'
done)
[ -n "$verbs" ] || fail "$page: no verb in the vocabulary table"
for v in $verbs; do
    grep -Eq "[ *]$v\(" $lib/divizira.h $lib/msg_utils.h ||
        fail "$page: the verb $v is declared in neither divizira.h nor msg_utils.h"
done

defined=$(table $page '^\| Messages \| Defined in \|$' | while IFS= read -r row; do
    f=$(backticked "$(cell "$row" 2)")
    [ -e "$lib/$f" ] || { echo "missing $f"; continue; }
    echo "file $f"
    # Each quoted text, with "..." standing for any text, on one line of the file.
    cell "$row" 1 | grep -o '"[^"]*"' | tr -d '"' | while IFS= read -r text; do
        pattern=$(printf '%s\n' "$text" | sed -e 's/[][\.*^$/]/\\&/g' -e 's/ *\\\.\\\.\\\. */.*/g')
        grep -q -- "$pattern" "$lib/$f" || echo "text $f $text"
    done
done)
echo "$defined" | grep -q '^file ' || fail "$page: no messages table found"
echo "$defined" | sed -n "s|^missing \(.*\)|$page: the messages table names $lib/\1, which does not exist|p" |
    while IFS= read -r line; do fail "$line"; done
[ -z "$(echo "$defined" | grep '^missing ')" ] || status=1
echo "$defined" | sed -n 's|^text \([^ ]*\) \(.*\)|'"$page"': "\2" is not in '"$lib"'/\1|p' | grep . && status=1
for path in $(grep -lE 'constexpr[^=]*char[^=]*\b(MSG|TRACE|DEBUG|FAULT)_[A-Z0-9_]*(\[\])? *=' "$lib"/*); do
    echo "$defined" | grep -qx "file ${path##*/}" ||
        fail "$page: $path defines messages but is not in the messages table"
done

# --- architecture.md: what each part may include --------------------------------------
# part: the folders whose headers it may include besides its own.
below="src/platform/include src/platform/door src/common"
for part in "$lib:$below" "src/conformance:$below" "src/platform/trsmconf:$below" \
    "src/platform/zezoded:$below" "src/platform/doord:$below" \
    "src/platform/door:src/platform/include src/common" "src/platform/include:" "src/common:"; do
    dir=${part%%:*}
    allowed="$dir ${part#*:}"
    for header in $(grep -rhoE '^#include "[^"]+"' "$dir" | sed 's/.*"\(.*\)"/\1/' | sort -u); do
        case $header in com_kel_*_DIVizira.h) [ "$dir" = "$lib" ] && continue ;; esac
        found=
        for a in $allowed; do
            [ -n "$(find "$a" -name "${header##*/}" -print -quit)" ] && found=1
        done
        [ -n "$found" ] || fail "architecture.md: $dir includes $header, which is not in $allowed"
    done
done
grep -n 'src/native\|native/trsmp' src/conformance/CMakeLists.txt src/platform/*/CMakeLists.txt |
    sed 's/^/architecture.md: names the library'"'"'s folder: /' | grep . && status=1
grep -n 'conformance/' $lib/CMakeLists.txt src/platform/*/CMakeLists.txt |
    sed 's/^/architecture.md: names the kit'"'"'s folder: /' | grep . && status=1
grep -nE 'target_link_libraries\(divizira-conformance .*\bdivizira(_objs)?\b' src/conformance/CMakeLists.txt |
    sed 's/^/architecture.md: the kit links the library: /' | grep . && status=1

# --- paths named by the pages ---------------------------------------------------------
for page in docs/architecture.md docs/library-files.md docs/failures-and-messages.md docs/kit-structure.md; do
    for path in $(grep -o '`\(src\|tests\|bench\|cmake\)/[^` ]*`' "$page" | tr -d '`' | sort -u); do
        case $path in
            *'{'*)
                prefix=${path%%\{*}; rest=${path#*\{}; suffix=${rest#*\}}
                for member in $(echo "${rest%%\}*}" | tr , ' '); do
                    [ -e "$prefix$member$suffix" ] || fail "$page: names $path, and $prefix$member$suffix does not exist"
                done ;;
            *'*'*) [ -n "$(ls -d $path 2>/dev/null)" ] || fail "$page: names $path, which matches nothing" ;;
            *) [ -e "$path" ] || fail "$page: names $path, which does not exist" ;;
        esac
    done
done

[ $status -eq 0 ] && echo "the layout and texts that the structure pages describe are as they say"
exit $status
