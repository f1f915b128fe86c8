#!/bin/sh
# A thread of a library ends the kit's own process with exit(3) during the run: the kit says
# so on standard error and exits 1 (a failed run), not 3 or 0, and writes no report.
# usage: check_kit_ended.sh KIT TRSMCONF EXITING_ZEZODED FABRIC
set -eu
kit=$1 trsmconf=$2 zezoded=$3 fabric=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_kit_ended: $*" >&2; exit 1; }
status=0
TRSMCONF_DIR=$scratch/store ZEZODED_FABRIC=$fabric "$kit" --trsmconf "$trsmconf" --zezoded "$zezoded" \
    --host node1 --door "$scratch/door" --threads 4 > "$scratch/out" 2> "$scratch/err" || status=$?
cat "$scratch/err"
[ "$status" -eq 1 ] || fail "the kit exited $status (1 expected: the run failed)"
grep -q "a thread of the libraries ended the kit's process with exit() before the report" "$scratch/err" ||
    fail "the kit did not say that a library ended it"
echo "check_kit_ended: the kit said a library ended it, and exited 1"
