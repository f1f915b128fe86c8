#!/bin/sh
# The kit answers 2 to a usage error, to a library it cannot open (naming the option and
# LD_LIBRARY_PATH), and to a scratch id that holds a configuration (which it leaves
# untouched); --list (text or JSON, --case and --exclude) and --version answer 0. Run from
# the build tree, it finds the build's stand-in there without LD_LIBRARY_PATH.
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
grep -q -e "--trsmconf FILE, or its folder in LD_LIBRARY_PATH" "$scratch/out" || fail "the refusal does not name the ways to the library"
expect 2 stray-argument
expect 2 --clean-scratch
expect 2 --list --format tap
expect 2 --trsmconf "$trsmconf" --write --scratch-id 3 --case 'trsmconf.write.*'
grep -q 'refusing to write to controller 3' "$scratch/out" || fail "the refusal does not name the id"
[ -f "$scratch/store/controller-3.conf" ] || fail "the refused run touched controller 3"
expect 0 --version
grep -q -x 'divizira-conformance [0-9.]*, platform interface [0-9]*' "$scratch/out" || fail "no version line"
expect 0 --list --case 'zezoded.*'
[ "$(grep -c '^zezoded\.' "$scratch/out")" -eq 9 ] || fail "--list --case does not list the 9 zezoded cases"
expect 0 --list --case 'zezoded.*' --exclude '*.array'
[ "$(grep -c '^zezoded\.' "$scratch/out")" -eq 5 ] || fail "--exclude '*.array' does not leave the 5 others"
expect 0 --list --format json --exclude 'door.*'
jq -e '.interface_version == 1 and (.cases | length) > 10 and all(.cases[]; .id != "door.probe" and (.contract | length) > 0)' \
    "$scratch/out" > /dev/null || fail "--list --format json is not the list expected"
# The build's stand-in, by the kit's build-tree run path alone (KIT_NO_RUN_PATH: a build
# whose dlopen does not search it).
if [ -n "${KIT_NO_RUN_PATH:-}" ]; then
    echo "check_usage: skipped: the build-tree run path (dlopen does not search it in this build)"
else
    want=$(readlink -f "$trsmconf")
    env -u LD_LIBRARY_PATH "$kit" --case 'trsmconf.symbols.exported' > "$scratch/out"
    grep -q -x -F "libtrsmconf.so: $want" "$scratch/out" || { cat "$scratch/out"; fail "the kit did not find $want"; }
fi
echo "check_usage: every refusal answered 2"
