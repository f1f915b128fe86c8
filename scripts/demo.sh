#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs the demonstration on the
# stand-ins: a temporary configuration store, the shipped sample fabric file, and the
# stand-in door daemon at the fixed door path. Where a private mount namespace is allowed
# (root), a scratch folder is mounted over /var inside it, so the machine's /var is never
# written; elsewhere the daemon part is left out. An inherited TRSMCONF_DIR is not used.
#
# It says what it does, one line a step. The setup's and the build's output, and the
# library's log (the JVM's standard error), go to files in the build folder, whose last
# lines it shows when a step fails; --show-log leaves the library's log on the terminal.
# The demonstration's own output, the library's trace lines included, is left as it
# comes: into a pipe or a file, the trace lines come at exit, after the last line of the
# demonstration (C stdio's buffer).
# usage: scripts/demo.sh [--show-log]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
show_log=0
case "${1:-}" in
    --show-log) show_log=1 ;;
    "") ;;
    *) echo "usage: scripts/demo.sh [--show-log]" >&2; exit 2 ;;
esac
case ${BUILD_DIR:-build} in
    /*) build=$BUILD_DIR ;;
    *) build=$root/${BUILD_DIR:-build} ;;
esac
mkdir -p "$build"
step() { echo "demo.sh: $*"; }

# On a failure, the last lines of the log of the step that failed.
step_log=""
scratch=""
on_exit() {
    status=$?
    [ -z "$scratch" ] || rm -rf "$scratch"
    [ "$status" -ne 0 ] || return 0
    if [ -n "$step_log" ] && [ -s "$step_log" ]; then
        echo "demo.sh: failed (status $status); the last lines of $step_log:" >&2
        tail -n 20 "$step_log" >&2
    else
        echo "demo.sh: failed (status $status)" >&2
    fi
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step_log=$build/demo-setup.log
step "checking the Debian packages the build needs (scripts/setup-debian.sh; output in $step_log)"
scripts/setup-debian.sh > "$step_log" 2>&1
step_log=$build/demo-build.log
step "building into $build (a minute or so the first time; output in $step_log)"
BUILD_DIR=$build scripts/build.sh > "$step_log" 2>&1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-demo.XXXXXX")
mkdir -p "$scratch/store" "$scratch/var/hpc/rsm"
export TRSMCONF_DIR="$scratch/store"
export ZEZODED_FABRIC="$root/examples/fabric.sample"
step "scratch configuration store $TRSMCONF_DIR, fabric $ZEZODED_FABRIC"

daemon=$build/bin/vuv_odez_doord
[ -x "$daemon" ] || daemon=""
# The command as words of their own, so that folders with blanks stay whole (JAVA alone is
# split, as a command with options of its own).
# shellcheck disable=SC2086
set -- ${JAVA:-java} --enable-native-access=ALL-UNNAMED -Djava.library.path="$build/lib" \
    -Ddivizira.demo.store="$scratch/store"
demo_jar=$build/share/divizira/divizira-demo.jar

# The library's log: kept in a file unless --show-log.
library_log=$build/demo-library.log
if [ "$show_log" = 1 ]; then
    step_log=""
    step "the library's log follows on standard error"
else
    step_log=$library_log
    : > "$library_log"
    step "the library's log goes to $library_log (--show-log shows it here)"
fi
run() {
    if [ "$show_log" = 1 ]; then "$@"; else "$@" 2>> "$library_log"; fi
}

# The same mounts are tried once first: a machine that refuses them gets the run without
# a daemon instead of a failure.
private_var='mount --make-rprivate / && mount --bind "$0" /var'
if [ -n "$daemon" ] && unshare -m sh -c "$private_var" "$scratch/var" 2>/dev/null; then
    step "running the demonstration, the stand-in daemon in a private mount namespace"
    run unshare -m sh -c "$private_var"' && exec "$@"' "$scratch/var" "$@" -Ddivizira.demo.daemon="$daemon" \
        -jar "$demo_jar"
else
    step "running the demonstration (no private mount namespace here: the daemon probe runs without starting a daemon)"
    run "$@" -jar "$demo_jar"
fi
if [ "$show_log" = 1 ]; then
    step "done"
else
    step "done; $(wc -l < "$library_log") lines of log in $library_log"
fi
