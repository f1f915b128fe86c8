#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs every test with ctest on the
# build's JDK; then the Java end-to-end tests again on every further JDK of version 22 or
# later under /usr/lib/jvm (DIVIZIRA_JDKS, a list of JDK folders, chooses others); then the
# whole suite under AddressSanitizer + UBSan (SANITIZE=0 skips that); then the whole suite
# cross-built for arm64 and big-endian s390x, run under qemu-user (CROSS=0 skips that).
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
build=${BUILD_DIR:-build}
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
# A second run of the plain suite catches a test that fails only now and then (scripts/soak.sh runs many).
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
# The stand-ins' parsers under libFuzzer, 20 s a target (FUZZ=0 skips; so does a machine without clang).
[ "${FUZZ:-1}" = 0 ] || BUILD_DIR=build-fuzz scripts/fuzz.sh 20

# The JVM the build found, and the major version of a JDK's java.
build_java=$(sed -n 's/^Java_JAVA_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
build_java=$(readlink -f "$build_java")
java_major() {
    # The first line of -version: ... version "25.0.1" ... (or "1.8.0_..." for 8, which counts as 1).
    "$1" -version 2>&1 | sed -n '1s/^[^"]*"\([0-9]*\).*/\1/p'
}
seen=$build_java ran=""
for jdk in ${DIVIZIRA_JDKS:-/usr/lib/jvm/*}; do
    java=$(readlink -f "$jdk/bin/java" 2>/dev/null) || continue
    [ -x "$java" ] || continue
    case " $seen " in *" $java "*) continue ;; esac
    seen="$seen $java"
    major=$(java_major "$java")
    [ "${major:-0}" -ge 22 ] 2>/dev/null || continue
    echo "== the Java end-to-end tests again on JDK $major ($jdk)"
    (cd "$build" && DIVIZIRA_TEST_JAVA=$java ctest --output-on-failure -j "$(nproc)" -R '^junit_')
    ran="$ran $major"
done
[ -n "$ran" ] || echo "== no further JDK of version 22 or later found: the Java tests ran on the build's JDK only"

if [ "${SANITIZE:-1}" != 0 ]; then
    BUILD_DIR=build-sanitize scripts/sanitize.sh
fi

# Each cross leg installs its cross compiler and fetches the target's packages; a leg whose
# packages cannot be had (status 77) is reported and passed over, a failing test fails CI.
if [ "${CROSS:-1}" != 0 ]; then
    for arch in arm64 s390x; do
        start=$(date +%s) status=0
        scripts/test-cross.sh "$arch" || status=$?
        took=$(($(date +%s) - start))
        case $status in
            0) echo "== the $arch leg passed in $took s" ;;
            77) echo "== the $arch leg did NOT run: its packages cannot be had here (see above); not a failure" ;;
            *) echo "== the $arch leg FAILED after $took s"; exit "$status" ;;
        esac
    done
fi
