#!/bin/bash
# Runs one JUnit class in a JVM with -Xcheck:jni against the built library, with a fresh
# configuration store (TRSMCONF_DIR) and fabric file path (ZEZODED_FABRIC) of its own.
# usage: run_junit.sh JAVA CONSOLE_JAR CLASSPATH LIBDIR CLASS
set -euo pipefail
java=$1 console=$2 classpath=$3 libdir=$4 class=$5
# DIVIZIRA_TEST_JAVA runs the class on another JDK than the one the build found.
java=${DIVIZIRA_TEST_JAVA:-$java}
# A test that starts a JVM of its own starts this command (on a cross build the emulator's).
export DIVIZIRA_TEST_JAVA=$java
. "$(dirname "$0")/../jvm_faults.sh"
echo "run_junit: $class on $java"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/divizira-junit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/store"
export TRSMCONF_DIR=$scratch/store
export ZEZODED_FABRIC=$scratch/fabric.txt
export DIVIZIRA_TEST_SCRATCH=$scratch

# The JVM's standard error (the library's log) goes to a file that the tests read back
# through NativeLog; it is shown after the run.
status=0
"$java" -Xcheck:jni --enable-native-access=ALL-UNNAMED -Djava.library.path="$libdir" -jar "$console" \
    --class-path "$classpath" --select-class "$class" \
    --disable-banner --details=tree --fail-if-no-tests 2> "$scratch/stderr" | tee "$scratch/output" || status=$?
lines=$(wc -l < "$scratch/stderr")
echo "--- standard error of the test JVM (the library's log, $lines lines) ---"
if [ "$lines" -le 400 ]; then
    cat "$scratch/stderr"
else
    head -n 200 "$scratch/stderr"; echo "[... $((lines - 400)) lines ...]"; tail -n 200 "$scratch/stderr"
fi
if grep -E -q "$JVM_FAULTS" "$scratch/output" "$scratch/stderr"; then
    echo "run_junit: the JVM reported a JNI fault or a warning (see above)" >&2
    exit 1
fi
exit $status
