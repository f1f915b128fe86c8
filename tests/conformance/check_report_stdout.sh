#!/bin/sh
# Every report format stays valid on standard output when a library prints at load, on
# every call, from a thread of its own all through the run and at exit: each case's process
# loads the libraries, and what it prints is that case's output (the load's only the load
# case's, what runs at exit only process.exit's); the kit's own process prints nothing of it.
# usage: check_report_stdout.sh KIT TRSMCONF CHATTY_ZEZODED FABRIC
set -eu
kit=$1 trsmconf=$2 zezoded=$3 fabric=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_report_stdout: $*" >&2; exit 1; }
export TRSMCONF_DIR=$scratch/store ZEZODED_FABRIC=$fabric

for format in text tap junit json; do
    "$kit" --trsmconf "$trsmconf" --zezoded "$zezoded" --host node1 --door "$scratch/door" --threads 2 \
        --format $format > "$scratch/$format" 2> "$scratch/$format.err" ||
        { cat "$scratch/$format" "$scratch/$format.err"; fail "the kit failed on a chatty library ($format)"; }
    ! grep -q 'zezoded' "$scratch/$format.err" || fail "what the library printed reached the kit's standard error"
done
cases=$("$kit" --list | tail -n +2 | wc -l)
head -n 1 "$scratch/text" | grep -q '^divizira-conformance ' || fail "the text report does not begin with the kit"
! grep -q '^zezoded' "$scratch/text" || fail "the library's output is in the text report's lines"
[ "$(head -n 1 "$scratch/tap")" = "TAP version 14" ] || fail "the TAP report does not begin with its version"
! grep -q '^zezoded' "$scratch/tap" || fail "the library's output is in the TAP report's lines"
xmllint --noout "$scratch/junit" || fail "the JUnit report is not well-formed XML"
jq -e --argjson n "$cases" '
    (.cases | length) == $n and .summary.failed == 0 and
    (.cases[] | select(.id == "zezoded.load.process") | .output | contains("zezoded says: loaded")) and
    ([.cases[] | select(.output | contains("zezoded says: atexit")) | .id] == ["process.exit"]) and
    (.cases[] | select(.id == "zezoded.fetch_rsm_tci_portids.array") | .output
        | contains("zezoded says: fetch_rsm_tci_portids"))' "$scratch/json" > /dev/null ||
    { cat "$scratch/json"; fail "the JSON report is not valid, or lacks what the library printed"; }
echo "check_report_stdout: every format is valid on standard output beside a chatty library"
