#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs the demonstration on the
# stand-ins: a temporary configuration store, the shipped sample fabric file, and the
# stand-in door daemon at the fixed door path. Where a private mount namespace is allowed
# (root), a scratch folder is mounted over /var inside it, so the machine's /var is never
# written; elsewhere the daemon part is left out. An inherited TRSMCONF_DIR is not used.
#
# The library logs to standard error: `scripts/demo.sh 2>/dev/null` silences it,
# `scripts/demo.sh 2>divizira.log` keeps it.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup-debian.sh >&2
scripts/build.sh > /dev/null
build=$root/${BUILD_DIR:-build}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/store" "$scratch/var/hpc/rsm"
export TRSMCONF_DIR="$scratch/store"
export ZEZODED_FABRIC="$root/examples/fabric.sample"

daemon=$build/bin/vuv_odez_doord
[ -x "$daemon" ] || daemon=""
# The command as words of their own, so that folders with blanks stay whole (JAVA alone is
# split, as a command with options of its own).
# shellcheck disable=SC2086
set -- ${JAVA:-java} --enable-native-access=ALL-UNNAMED -Djava.library.path="$build/lib" \
    -Ddivizira.demo.store="$scratch/store"
demo_jar=$build/share/divizira/divizira-demo.jar

# The same mounts are tried once first: a machine that refuses them gets the run without
# a daemon instead of a failure.
private_var='mount --make-rprivate / && mount --bind "$0" /var'
if [ -n "$daemon" ] && unshare -m sh -c "$private_var" "$scratch/var" 2>/dev/null; then
    unshare -m sh -c "$private_var"' && exec "$@"' "$scratch/var" "$@" -Ddivizira.demo.daemon="$daemon" \
        -jar "$demo_jar"
else
    echo "(no private mount namespace here: the daemon probe runs without starting a daemon)"
    "$@" -jar "$demo_jar"
fi
