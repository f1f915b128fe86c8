#!/bin/sh
# Runs the kit on one pair of libraries with every case (write sequence and threads
# included) and a 2 s limit a call. Without an expected case, the kit must pass (exit 0);
# with one, it must exit 1 with that case FAILed, its report holding the expected text,
# and the other cases still reported, some of them passed. An expected case written
# RESULT:case (PASS, WARN or UNTESTED) must get that result, with the text in its report, and the
# run must exit 0 (UNRESOLVED: exit 1). The run-level step run.libraries.open as the
# expected case ends the run alone: no other case is reported.
# usage: run_kit.sh KIT TRSMCONF ZEZODED FABRIC [EXPECTED_CASE EXPECTED_TEXT]
# A FAIL names its section of the contract: docs/platform.md#ANCHOR, a heading of the page.
# environment: KIT_OPTIONS, more options for the kit; KIT_NEEDS, a file without which the
# fault cannot be seen here (exit 77, skipped); ONLY_FAIL=1, no other case may fail;
# PLATFORM_PAGE (docs/platform.md) and CHECK_LINKS (tests/check_links.sh), for the check of
# the section's anchor.
set -eu
kit=$1 trsmconf=$2 zezoded=$3 fabric=$4 expected_case=${5:-} expected_text=${6:-}
if [ -n "${KIT_NEEDS:-}" ] && [ ! -e "$KIT_NEEDS" ]; then
    echo "run_kit: no $KIT_NEEDS here: skipped"
    exit 77
fi
expected_result=FAIL
case $expected_case in
    *:*) expected_result=${expected_case%%:*} expected_case=${expected_case#*:} ;;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "run_kit: $*" >&2; exit 1; }

# A replacement configuration library of broken/ keeps what the write sequence wrote here.
export BROKEN_TRSMCONF_MARKER=$scratch/written
status=0
# shellcheck disable=SC2086 # KIT_OPTIONS is a list of words
TRSMCONF_DIR=$scratch/store ZEZODED_FABRIC=$fabric "$kit" --trsmconf "$trsmconf" --zezoded "$zezoded" \
    --host node1 --door "$scratch/door" --write --scratch-id 0 --threads 4 --timeout 2 ${KIT_OPTIONS:-} \
    --output "$scratch/report" || status=$?
cat "$scratch/report"
cases=$("$kit" --list | tail -n +2 | wc -l)
[ "$expected_case" != run.libraries.open ] || cases=0
# A run-level step (run.*) is reported only when it failed.
reported=$(grep -a -E '^(PASS|WARN|FAIL|UNRESOLVED|UNSUPPORTED|UNTESTED|SKIP) ' "$scratch/report" | grep -a -c -v -E '^[A-Z]+ +run\.' || true)
[ "$reported" -eq "$cases" ] || fail "$reported cases reported, $cases listed"
# Whatever happened, the kit removed what it wrote (the stand-in store is checked too), or
# said that it could not.
if [ -e "$scratch/written" ] || [ -e "$scratch/store/controller-0.conf" ]; then
    grep -a -q -E 'removing what the (case|kit) wrote failed' "$scratch/report" ||
        fail "the kit left the configuration it wrote to controller 0 behind, and did not say so"
fi

if [ -z "$expected_case" ]; then
    [ "$status" -eq 0 ] || fail "the kit exited $status on a sound pair of libraries (0 expected)"
    ! grep -a -q -E '^(FAIL|UNRESOLVED|WARN) ' "$scratch/report" || fail "a case failed or warned on a sound pair"
    echo "run_kit: every case passed or was skipped"
    exit 0
fi
if [ "$expected_result" = FAIL ] || [ "$expected_result" = UNRESOLVED ]; then
    [ "$status" -eq 1 ] || fail "the kit exited $status (1 expected: a case failed or was unresolved)"
else
    [ "$status" -eq 0 ] || fail "the kit exited $status (0 expected: $expected_case is to $expected_result)"
    ! grep -a -q -E '^(FAIL|UNRESOLVED) ' "$scratch/report" || fail "a case failed on a correct library"
fi
grep -a -q -E "^$expected_result +$expected_case " "$scratch/report" || fail "$expected_case is not $expected_result"
# The case's report: its line and the indented lines below it.
awk -v id="$expected_case" '$2 == id { on = 1; next } on && /^[^ ]/ { on = 0 } on' "$scratch/report" \
    > "$scratch/case"
grep -a -q -F -- "$expected_text" "$scratch/case" || fail "the report of $expected_case lacks \"$expected_text\""
# A FAIL's section is a heading of the contract page (check_links.sh's anchors, on a page of links).
if [ "$expected_result" = FAIL ]; then
    anchor=$(sed -n 's/^ *see: docs\/platform\.md#//p' "$scratch/case")
    [ -n "$anchor" ] || fail "the report of $expected_case names no section of docs/platform.md"
    mkdir -p "$scratch/links"
    cp "$PLATFORM_PAGE" "$scratch/links/platform.md"
    echo "[the section](platform.md#$anchor)" > "$scratch/links/README.md"
    sh "$CHECK_LINKS" "$scratch/links" > "$scratch/links.out" ||
        { cat "$scratch/links.out"; fail "$expected_case names docs/platform.md#$anchor, no heading of the page"; }
fi
[ "$cases" -eq 0 ] || grep -a -q -E '^PASS ' "$scratch/report" || fail "no case passed: the kit did not go on after the fault"
if [ -n "${ONLY_FAIL:-}" ]; then
    failed=$(grep -a -E '^FAIL ' "$scratch/report" | awk '{ print $2 }' | tr '\n' ' ')
    [ "$failed" = "$expected_case " ] || fail "cases that failed: $failed(only $expected_case expected)"
fi
[ "$cases" -eq 0 ] && echo "run_kit: $expected_case is $expected_result as expected, and the run ended there" ||
    echo "run_kit: $expected_case is $expected_result as expected, and the run went on"
