#!/bin/sh
# What the kit writes is marked as its own: a run killed after it wrote its scratch
# configuration (simulated by the kit's tree left in the store at the scratch id) is
# recognised by the next run, which refuses (exit 2, naming the leftover) until
# --clean-scratch removes it; --clean-scratch never removes a configuration not the kit's.
# usage: check_scratch.sh KIT TRSMCONF STORE_FIXTURE
set -eu
kit=$1 trsmconf=$2 fixture=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_scratch: $*" >&2; exit 1; }
mkdir "$scratch/store"
export TRSMCONF_DIR=$scratch/store

expect() {
    want=$1; shift
    status=0
    "$kit" --trsmconf "$trsmconf" --case 'trsmconf.*' "$@" > "$scratch/out" 2>&1 || status=$?
    cat "$scratch/out"
    [ "$status" -eq "$want" ] || fail "'$*' exited $status, not $want"
}
# The fixture's tree at controller 6 with the kit's host name: what a killed run leaves.
sed -e 's/controller_id=3 /controller_id=6 /' -e 's/hostname="conformance-0"/hostname="divizira-conformance-scratch-0"/' \
    "$fixture/controller-3.conf" > "$scratch/store/controller-6.conf"
grep -q 'divizira-conformance-scratch-0' "$scratch/store/controller-6.conf" || fail "the fixture was not marked"
cp "$scratch/store/controller-6.conf" "$scratch/leftover"

expect 2 --write --scratch-id 6
grep -q 'refusing to write to controller 6: it holds a configuration (the kit.s own scratch configuration' "$scratch/out" ||
    fail "the refusal does not recognise the kit's leftover"
grep -q -e '--clean-scratch removes it' "$scratch/out" || fail "the refusal does not name --clean-scratch"
cmp -s "$scratch/leftover" "$scratch/store/controller-6.conf" || fail "the refused run touched the leftover"

expect 0 --write --scratch-id 6 --clean-scratch
grep -q '^note: controller 6: the kit.s own scratch configuration, left by an earlier run, removed$' "$scratch/out" ||
    fail "the run does not say it removed the leftover"
grep -q '^PASS *trsmconf.write.sequence ' "$scratch/out" || fail "the write sequence did not run after the cleaning"
[ ! -e "$scratch/store/controller-6.conf" ] || fail "the leftover is still there"

cp "$scratch/leftover" "$scratch/store/controller-6.conf"
expect 0 --clean-scratch --scratch-id 6
[ ! -e "$scratch/store/controller-6.conf" ] || fail "--clean-scratch alone left the leftover"

cp "$fixture/controller-3.conf" "$scratch/store/"
expect 2 --clean-scratch --scratch-id 3
grep -q 'refusing to write to controller 3: it holds a configuration (not the kit.s' "$scratch/out" ||
    fail "the refusal does not say that the configuration is not the kit's"
cmp -s "$fixture/controller-3.conf" "$scratch/store/controller-3.conf" || fail "--clean-scratch touched a site's configuration"
echo "check_scratch: the leftover was recognised, kept until --clean-scratch, and a site's left alone"
