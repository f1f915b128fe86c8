#!/bin/sh
# The demonstration's safety cases, on an installed copy, inside a private mount namespace
# in which a scratch folder stands for the machine's /var (so that a demo that went wrong
# would still not touch the real one):
# - an inherited TRSMCONF_DIR naming a store that holds a configuration is not used by the
#   divizira-demo command, and the store is left byte for byte as it was;
# - run directly with java -jar on that store, the demo refuses it and writes nothing;
# - with DIVIZIRA_DEMO_DAEMON the daemon runs (the probe sees it) and leaves no socket
#   under /var.
# usage: check_demo_safety.sh BUILD_DIR JAVA
# Exits 77 (ctest's SKIP_RETURN_CODE) where a mount namespace is not permitted.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --inside ]; then
    build=$1 java=$2
    work=$(mktemp -d /tmp/divizira-demo-safety.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/var"
    unshare -m -- sh -c 'mount --make-rprivate / && mount --bind "$1" /var' sh "$work/var" 2>/dev/null ||
        { echo "check_demo_safety: SKIPPED: a private mount namespace is not permitted here"; exit 77; }
    cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
    # Not exec'ed: this shell stays to run its EXIT trap, which removes the installed copy.
    unshare -m -- sh -c 'mount --make-rprivate / && mount --bind "$1/var" /var && exec "$2" --inside "$1" "$3"' \
        sh "$work" "$here/check_demo_safety.sh" "$java"
    exit
fi
work=$2 java=$3
. "$here/run_installed_demo.sh"
fail() { echo "check_demo_safety: $*" >&2; exit 1; }
prefix=$work/prefix
store=$work/node-store
mkdir "$store"
printf 'trsmconf-format 1\nsomeone else'"'"'s controller 3\nend\n' > "$store/controller-3.conf"
snapshot() { (cd "$store" && ls -A && cat ./*) | cksum; }
before=$(snapshot)

daemon=$prefix/sbin/vuv_odez_doord
# On a cross build the JVM starts the target's daemon through the emulator (DIVIZIRA_EMULATOR).
if [ -n "${DIVIZIRA_EMULATOR:-}" ]; then
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$DIVIZIRA_EMULATOR" "$daemon" > "$work/doord"
    chmod +x "$work/doord"
    daemon=$work/doord
fi
echo "== divizira-demo with TRSMCONF_DIR=$store and DIVIZIRA_DEMO_DAEMON"
TRSMCONF_DIR=$store DIVIZIRA_DEMO_DAEMON=$daemon \
    run_installed_demo "$prefix/bin/divizira-demo" "$java" "$work" "the installed copy"
grep -q 'TRSMCONF_DIR is not used' "$work/demo.err" || fail "the launcher did not say it ignores TRSMCONF_DIR"
grep -q '^daemon running:  RSMConfigLocked() = true$' "$work/demo.out" || fail "the daemon did not run in the namespace"
[ "$(snapshot)" = "$before" ] || fail "the demo changed the store named by TRSMCONF_DIR"
left=$(find /var -mindepth 1)
[ -z "$left" ] || fail "the demo left files under /var: $left"

echo "== java -jar divizira-demo.jar on that store"
status=0
TRSMCONF_DIR=$store LD_LIBRARY_PATH=$(dirname "$(find "$prefix" -name libtrsmconf.so)") \
    "$java" -Xcheck:jni --enable-native-access=ALL-UNNAMED -jar "$prefix/share/divizira/divizira-demo.jar" \
    > "$work/direct.out" 2> "$work/direct.err" || status=$?
cat "$work/direct.err"
[ $status -eq 2 ] || fail "the demo ran on a store holding a configuration (status $status)"
grep -q "already holds \[controller-3.conf\]" "$work/direct.err" || fail "the refusal does not name what the store holds"
[ "$(snapshot)" = "$before" ] || fail "the refused demo changed the store"
echo "the store was left as it was"
