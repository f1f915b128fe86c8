#!/bin/sh
# A case that could not exercise its point answers UNTESTED (exit 0), says what would
# exercise it, and is counted among the cases that checked nothing: the route cases toward
# a host the fabric has no route for (as with the default --host), the list cases on a
# fabric file that does not parse (whose error the text report shows), the tree cases on
# an empty store. With --write the tree cases check the scratch tree instead.
# usage: check_untested.sh KIT TRSMCONF ZEZODED FABRIC
# environment: CONFORMANCE_UNSUPPORTED=1 where the kit's allocation accounting is compiled
# out (a sanitizer build): trsmconf.free_config.handed-out is then UNSUPPORTED.
set -eu
kit=$1 trsmconf=$2 zezoded=$3 fabric=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_untested: $*" >&2; exit 1; }
mkdir "$scratch/store"
export TRSMCONF_DIR=$scratch/store ZEZODED_FABRIC=$fabric

kit() {
    status=0
    "$kit" --trsmconf "$trsmconf" --zezoded "$zezoded" --door "$scratch/door" "$@" > "$scratch/out" || status=$?
    cat "$scratch/out"
    [ "$status" -eq 0 ] || fail "'$*' exited $status, not 0"
}
# The result of a case, and the indented lines of its report.
result_of() { awk -v id="$1" '$2 == id { print $1 }' "$scratch/out"; }
report_of() { awk -v id="$1" '$2 == id { on = 1; next } on && /^[^ ]/ { on = 0 } on' "$scratch/out"; }
expect() {
    [ "${CONFORMANCE_UNSUPPORTED:-0}" = 1 ] && [ "$1" = trsmconf.free_config.handed-out ] && return
    [ "$(result_of "$1")" = "$2" ] || fail "$1 is $(result_of "$1"), not $2"
    [ -z "${3:-}" ] || report_of "$1" | grep -q -F -- "$3" || fail "the report of $1 lacks \"$3\""
}

kit --host nowhere --case 'zezoded.get_route*'
expect zezoded.get_route.bounds UNTESTED '--host NAME with a route exercises it'
expect zezoded.get_route_links.array UNTESTED '--host NAME with a route exercises it'
grep -q '; 2 of 2 checked nothing$' "$scratch/out" || fail "the summary does not count the cases that checked nothing"
kit --host node1 --case 'zezoded.get_route*'
expect zezoded.get_route.bounds PASS
expect zezoded.get_route_links.array PASS

echo 'tci key=oops' > "$scratch/unparsable"
ZEZODED_FABRIC=$scratch/unparsable kit --host node1 --case 'zezoded.*.array'
for id in zezoded.fetch_rsm_tci_portids.array zezoded.get_tci_links.array zezoded.get_all_route_links.array; do
    expect "$id" UNTESTED 'a fabric file that parses'
done
report_of zezoded.fetch_rsm_tci_portids.array | grep -q "$scratch/unparsable" ||
    fail "the text report does not show the library's parse error"
ZEZODED_FABRIC=$scratch/unparsable kit --host node1 --case 'zezoded.fetch*' --format tap
grep -q '^ok 1 - zezoded.fetch_rsm_tci_portids.array # SKIP untested: ' "$scratch/out" || fail "TAP does not show UNTESTED"
ZEZODED_FABRIC=$scratch/unparsable kit --host node1 --case 'zezoded.fetch*' --format json
jq -e '.cases[0].result == "UNTESTED" and .summary.untested == 1 and .summary.checked_nothing == 1' "$scratch/out" \
    > /dev/null || fail "the JSON report does not show UNTESTED"

kit --case 'trsmconf.*'
expect trsmconf.get_config.tree-consistent UNTESTED '--write --scratch-id N'
expect trsmconf.free_config.handed-out UNTESTED '--write --scratch-id N'
kit --case 'trsmconf.*' --write --scratch-id 4
expect trsmconf.get_config.tree-consistent PASS '1 trees checked (4)'
expect trsmconf.free_config.handed-out PASS
expect trsmconf.write.sequence PASS
grep -q '^note: controller 4: the kit.s scratch configuration removed after the cases$' "$scratch/out" ||
    fail "the report does not say that the scratch configuration was removed"
[ -z "$(ls "$scratch/store")" ] || fail "the run left $(ls "$scratch/store") in the store"
echo "check_untested: every case that checked nothing said so"
