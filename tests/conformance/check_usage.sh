#!/bin/sh
# The kit answers 2 to a usage error, to a library it cannot open, and to a scratch id
# that holds a configuration (which it leaves untouched); --list and --version answer 0.
# usage: check_usage.sh KIT TRSMCONF STORE_FIXTURE
set -eu
kit=$1 trsmconf=$2 fixture=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_usage: $*" >&2; exit 1; }
mkdir "$scratch/store"
cp "$fixture"/*.conf "$scratch/store/"
export TRSMCONF_DIR=$scratch/store

expect() {
    want=$1; shift
    status=0
    "$kit" "$@" > "$scratch/out" 2>&1 || status=$?
    cat "$scratch/out"
    [ "$status" -eq "$want" ] || fail "'$*' exited $status, not $want"
}
expect 2 --format xml
expect 2 --threads 0
expect 2 --write
expect 2 --scratch-id 3
expect 2 --host a-name-longer-than-twenty-four-bytes
expect 2 --case 'nothing.*'
expect 2 --trsmconf "$scratch/none.so" --case 'trsmconf.*'
expect 2 stray-argument
expect 2 --trsmconf "$trsmconf" --write --scratch-id 3 --case 'trsmconf.write.*'
grep -q 'refusing to write to controller 3' "$scratch/out" || fail "the refusal does not name the id"
[ -f "$scratch/store/controller-3.conf" ] || fail "the refused run touched controller 3"
expect 0 --version
grep -q -x 'divizira-conformance [0-9.]*, platform interface [0-9]*' "$scratch/out" || fail "no version line"
expect 0 --list --case 'zezoded.*'
[ "$(grep -c '^zezoded\.' "$scratch/out")" -eq 9 ] || fail "--list --case does not list the 9 zezoded cases"
echo "check_usage: every refusal answered 2"
