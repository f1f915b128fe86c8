#!/bin/bash
# Runs one JUnit class like run_junit.sh, inside a private mount namespace in which a
# scratch folder stands over /var (with /var/hpc/rsm made in it) and a fixture file over
# /etc/shadow, so that the library's fixed door path and the real shadow lookup can be
# exercised without touching the machine's own /var or /etc.
# usage: run_junit_ns.sh JAVA CONSOLE_JAR CLASSPATH LIBDIR CLASS
# environment: DIVIZIRA_DOORD (the stand-in daemon), DIVIZIRA_MKHASH (the hash helper).
# Exits 77 (ctest's SKIP_RETURN_CODE) where a mount namespace is not permitted.
set -euo pipefail
java=$1 console=$2 classpath=$3 libdir=$4 class=$5
# DIVIZIRA_TEST_JAVA runs the class on another JDK than the one the build found.
java=${DIVIZIRA_TEST_JAVA:-$java}
# A test that starts a JVM of its own starts this command (on a cross build the emulator's).
export DIVIZIRA_TEST_JAVA=$java
. "$(dirname "$0")/../jvm_faults.sh"
echo "run_junit_ns: $class on $java"
SKIP=77
: "${DIVIZIRA_DOORD:?the stand-in daemon's path}" "${DIVIZIRA_MKHASH:?the hash helper's path}"

skip() {
    echo "run_junit_ns: SKIPPED $class: $*"
    exit $SKIP
}

# Never under /var or /etc: the bind mounts would hide the scratch folder itself.
scratch=$(mktemp -d /tmp/divizira-junit-ns.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
[ -f /etc/shadow ] || skip "/etc/shadow does not exist, nothing to stand over"
touch "$scratch/probe-source" "$scratch/probe-target"
unshare -m -- sh -c 'mount --make-rprivate / && mount --bind "$1" "$2"' sh \
    "$scratch/probe-source" "$scratch/probe-target" 2>/dev/null ||
    skip "a private mount namespace is not permitted here (unshare -m with bind mounts failed)"

mkdir -p "$scratch/store" "$scratch/var/hpc/rsm"
# The tests check for this marker before they write under /var.
marker=/var/.divizira-test-namespace
touch "$scratch/var/${marker#/var/}"

# The accounts that ValidateUserNsTest checks, hashed by the system's own crypt.
hash() { "$DIVIZIRA_MKHASH" "$1" "$2"; }
{
    echo "root:*:20000:0:99999:7:::"
    echo "sha512:$(hash '$6$' 'correct horse'):20000:0:99999:7:::"
    echo "yescrypt:$(hash '$y$' 'battery staple'):20000:0:99999:7:::"
    echo "umlaut:$(hash '$y$' 'pässwort'):20000:0:99999:7:::"
    echo "smile:$(hash '$y$' 'p😀ss'):20000:0:99999:7:::"
    echo "nohash::20000:0:99999:7:::"
    echo "locked:!:20000:0:99999:7:::"
    echo "lockedhash:!$(hash '$6$' 'correct horse'):20000:0:99999:7:::"
} > "$scratch/shadow"
chmod 600 "$scratch/shadow"

export TRSMCONF_DIR=$scratch/store
export ZEZODED_FABRIC=$scratch/fabric.txt
export DIVIZIRA_TEST_SCRATCH=$scratch
export DIVIZIRA_NS_MARKER=$marker

status=0
unshare -m -- /bin/bash -c '
    set -e
    scratch=$1; shift
    mount --make-rprivate /
    mount --bind "$scratch/var" /var
    mount --bind "$scratch/shadow" /etc/shadow
    exec "$@"' bash "$scratch" \
    "$java" -Xcheck:jni --enable-native-access=ALL-UNNAMED -Djava.library.path="$libdir" -jar "$console" \
    --class-path "$classpath" --select-class "$class" \
    --disable-banner --details=tree --fail-if-no-tests 2> "$scratch/stderr" | tee "$scratch/output" || status=$?
echo "--- standard error of the test JVM (the library's log) ---"
cat "$scratch/stderr"
if grep -E -q "$JVM_FAULTS" "$scratch/output" "$scratch/stderr"; then
    echo "run_junit_ns: the JVM reported a JNI fault or a warning (see above)" >&2
    exit 1
fi
# A run that ended with the skip code for another reason must not pass as skipped.
[ "$status" -eq $SKIP ] && status=1
exit $status
