#!/bin/sh
# scripts/demo.sh as a user runs it, on this build: one line a step, the library's log in
# the build folder and not on the terminal, the demonstration's output as the library
# writes it (into a file the trace lines come at exit, after the last line of the
# demonstration), the log's last lines when the run fails, and --show-log.
# The JVM runs JAVA with -Xcheck:jni (through JDK_JAVA_OPTIONS); a fault fails the test.
# usage: check_demo_script.sh SOURCE_DIR BUILD_DIR JAVA
# Exits 77 (skipped) where scripts/setup-debian.sh would have to install something.
set -eu
src=$1 build=$2 java=$3
fail() { echo "check_demo_script: $*" >&2; exit 1; }
. "$src/tests/jvm_faults.sh"
"$src/scripts/setup-debian.sh" --check || { echo "check_demo_script: skipped: demo.sh would install packages"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/divizira-demo-script.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$build/demo-library.log
demo() {
    JAVA=${JAVA:-$java} JDK_JAVA_OPTIONS=-Xcheck:jni BUILD_DIR=$build "$src/scripts/demo.sh" "$@" \
        > "$work/out" 2> "$work/err"
}

echo "== demo.sh"
demo || { cat "$work/out" "$work/err"; fail "demo.sh failed"; }
grep '^demo.sh: ' "$work/out"
for step in "building into $build" "the library's log goes to $log" "running the demonstration" "done; "; do
    grep -q "^demo.sh: $step" "$work/out" || fail "no step line 'demo.sh: $step'"
done
[ ! -s "$work/err" ] || { cat "$work/err"; fail "demo.sh wrote to standard error (above)"; }
grep -q ': DIVizira_version version 0.1$' "$log" || fail "$log does not hold the library's log"
! grep -E "$JVM_FAULTS" "$log" || fail "the JVM reported a fault or a warning (above)"
# The trace lines wait in the library's stdio buffer until the JVM exits.
done_line=$(grep -n '^done; controllers left: \[\]$' "$work/out" | cut -d: -f1)
first_trace=$(grep -n '^\$\$\$\$\$\$\$\$\$\$ tci_object ' "$work/out" | head -1 | cut -d: -f1)
[ -n "$done_line" ] && [ -n "$first_trace" ] || fail "no last line of the demonstration, or no trace line"
[ "$first_trace" -gt "$done_line" ] || fail "a trace line came before the demonstration's end: flushed early"

echo "== demo.sh --show-log"
demo --show-log || { cat "$work/out" "$work/err"; fail "demo.sh --show-log failed"; }
grep -q ': DIVizira_version version 0.1$' "$work/err" || fail "--show-log did not show the library's log"

echo "== demo.sh on a java that fails"
printf '#!/bin/sh\necho "last words of a failed run" >&2\nexit 3\n' > "$work/java"
chmod +x "$work/java"
status=0
JAVA=$work/java demo || status=$?
cat "$work/err"
[ "$status" = 3 ] || fail "demo.sh exited $status, not the run's 3"
grep -q "^demo.sh: failed (status 3); the last lines of $log:\$" "$work/err" || fail "no failure line naming the log"
grep -q '^last words of a failed run$' "$work/err" || fail "the log's last lines were not shown"
