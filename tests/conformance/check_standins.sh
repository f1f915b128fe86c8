#!/bin/sh
# The kit passes on the stand-ins: a store holding a configuration (left as it was), the
# write sequence on a free id (left free), 4 threads, and a live stand-in daemon behind a
# scratch door. Each report format is checked for its structure: TAP (version line, plan,
# numbered results), JUnit XML (xmllint, and the counts of its elements), JSON (jq).
# usage: check_standins.sh KIT TRSMCONF ZEZODED FABRIC STORE_FIXTURE DOORD
# environment: CONFORMANCE_UNSUPPORTED=1 where the kit's allocation accounting is compiled
# out (a sanitizer build), so that its cases may answer UNSUPPORTED.
set -eu
kit=$1 trsmconf=$2 zezoded=$3 fabric=$4 fixture=$5 doord=$6
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
daemon=""
trap '[ -z "$daemon" ] || kill "$daemon" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "check_standins: $*" >&2; exit 1; }

mkdir "$scratch/store"
cp "$fixture"/*.conf "$scratch/store/"
export TRSMCONF_DIR=$scratch/store ZEZODED_FABRIC=$fabric
door=$scratch/door
"$doord" "$door" > "$scratch/doord.pid" &
daemon=$!
for _ in $(seq 100); do [ -s "$scratch/doord.pid" ] && break; sleep 0.05; done
[ -s "$scratch/doord.pid" ] || fail "the stand-in daemon did not start"

kit() {
    "$kit" --trsmconf "$trsmconf" --zezoded "$zezoded" --host node1 --door "$door" "$@"
}
cases=$("$kit" --list | tail -n +2 | wc -l)
[ "$cases" -ge 15 ] || fail "only $cases cases listed"

for format in text tap junit json; do
    kit --write --scratch-id 15 --threads 4 --expect-daemon --format $format --output "$scratch/report.$format" ||
        { cat "$scratch/report.$format"; fail "the kit failed on the stand-ins ($format)"; }
done
cat "$scratch/report.text"
not_passed='^(FAIL|UNRESOLVED|UNSUPPORTED|UNTESTED|SKIP) '
[ "${CONFORMANCE_UNSUPPORTED:-0}" = 1 ] && not_passed='^(FAIL|UNRESOLVED|UNTESTED|SKIP) '
! grep -q -E "$not_passed" "$scratch/report.text" || fail "a case did not pass"
grep -q 'a live server, process' "$scratch/report.text" || fail "the live daemon was not reported"
for f in "$fixture"/*.conf; do
    cmp -s "$f" "$scratch/store/$(basename "$f")" || fail "the run changed $(basename "$f")"
done
[ ! -e "$scratch/store/controller-15.conf" ] || fail "the write sequence left controller 15 behind"

# TAP: the version line, the plan, then results numbered 1 to the plan.
check_tap() {
    awk -v want="$2" '
        NR == 1 { if ($0 != "TAP version 14") { print "no version line"; bad = 1 } next }
        /^1\.\.[0-9]+$/ { plan = substr($0, 4) + 0; next }
        /^(not )?ok / { n++; num = ($1 == "not") ? $3 : $2; if (num != n) { print "result " n " numbered " num; bad = 1 } }
        END {
            if (plan != want || n != want) { print "plan " plan ", " n " results, " want " cases"; bad = 1 }
            exit bad
        }' "$1" || fail "$1 is not the TAP expected"
}
check_tap "$scratch/report.tap" "$cases"
! grep -q '^not ok' "$scratch/report.tap" || fail "a TAP result is not ok"

# JUnit: well-formed, one testcase a case, the counts in the attributes.
xml_count() { xmllint --xpath "$2" "$1"; }
check_junit() {
    xmllint --noout "$1" || fail "$1 is not well-formed XML"
    [ "$(xml_count "$1" 'count(/testsuites/testsuite/testcase)')" -eq "$2" ] || fail "$1: not $2 testcases"
    [ "$(xml_count "$1" 'string(/testsuites/@tests)')" -eq "$2" ] || fail "$1: tests is not $2"
    [ "$(xml_count "$1" 'count(//testcase/failure)')" -eq "$3" ] || fail "$1: not $3 failure elements"
    [ "$(xml_count "$1" 'string(/testsuites/@failures)')" -eq "$3" ] || fail "$1: failures is not $3"
}
check_junit "$scratch/report.junit" "$cases" 0
jq -e --argjson n "$cases" \
    '.interface_version == 1 and (.cases | length) == $n and .summary.passed + .summary.unsupported == $n' \
    "$scratch/report.json" > /dev/null || fail "the JSON report is not the one expected"

# A link to the live door is not followed, whoever planted it.
ln -s "$door" "$scratch/link"
"$kit" --trsmconf "$trsmconf" --zezoded "$zezoded" --door "$scratch/link" --case door.probe > "$scratch/link.report" ||
    fail "a link at the door path failed the run without --expect-daemon"
grep -q 'is not a door (a symbolic link, which the probe does not follow)' "$scratch/link.report" ||
    { cat "$scratch/link.report"; fail "a link at the door path was followed"; }

# The daemon gone, its socket left behind: a fact without --expect-daemon, a failure with it.
kill "$daemon"; wait "$daemon" || true; daemon=""
kit --case door.probe > "$scratch/exited" || fail "the exited server failed the run without --expect-daemon"
grep -q 'has exited' "$scratch/exited" || fail "the exited server was not reported"
status=0
kit --case door.probe --expect-daemon --format tap --output "$scratch/expected.tap" || status=$?
[ "$status" -eq 1 ] || fail "an expected daemon that has exited gave exit $status, not 1"
check_tap "$scratch/expected.tap" 1
grep -q '^not ok 1 - door.probe$' "$scratch/expected.tap" || fail "the TAP report lacks the failure"
kit --case door.probe --expect-daemon --format junit --output "$scratch/expected.junit" || true
check_junit "$scratch/expected.junit" 1 1
echo "check_standins: $cases cases passed on the stand-ins in every format"
