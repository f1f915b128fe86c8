#!/bin/sh
# Builds the library (RelWithDebInfo, no sanitizers, no tests) into ${BENCH_BUILD_DIR:-build-bench}
# and runs the benchmark harness bench/DiviziraBench.java against it, with a temporary
# configuration store and a fabric file the harness generates, after the micro-benchmark of
# one log line (bench/log_line_bench.cpp, where Google Benchmark is installed) and the count of
# the JNI calls, log lines and allocations of one element of each kind against the floor
# (bench/count). Takes a few minutes at most.
#
# The report goes to standard output. The library's log (standard error, many lines per
# member and per link) goes to /dev/null while measuring, or to the file named by BENCH_LOG;
# the library's trace on standard output is dropped with it.
#
# Settings: BENCH_SECONDS (measuring time aimed at per operation of a case, default 0.6),
# BENCH_QUICK=1 (the two smaller sizes of each sweep only), BENCH_JAVA_OPTS (extra JVM options).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup-debian.sh >&2
build=$root/${BENCH_BUILD_DIR:-build-bench}
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIVIZIRA_SANITIZE=OFF -DBUILD_TESTING=OFF -DDIVIZIRA_BENCH=ON &&
       cmake --build "$build" -j "$(nproc)" --target divizira_bench; } > "$build/bench-build.log" 2>&1; then
    cat "$build/bench-build.log" >&2
    echo "bench.sh: the build failed (above)" >&2
    exit 1
fi
# The micro-benchmark exists only where Google Benchmark is installed.
rm -f "$build/bin/log_line_bench"
cmake --build "$build" --target log_line_bench >> "$build/bench-build.log" 2>&1 || true

# The store on a memory file system where there is one, so that the figures show the
# library rather than the disk's flush latency.
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/divizira-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/store"
export TRSMCONF_DIR="$scratch/store"
export ZEZODED_FABRIC="$scratch/fabric.conf"

log=${BENCH_LOG:-/dev/null}
quick=false
[ "${BENCH_QUICK:-0}" = 1 ] && quick=true
echo "store: $TRSMCONF_DIR, fabric file: $ZEZODED_FABRIC, library log: $log"
if [ -x "$build/bin/log_line_bench" ]; then
    echo "one log line against its floor (micro-benchmark; its lines go to /dev/null):"
    min_time=0.5
    $quick && min_time=0.05
    "$build/bin/log_line_bench" --benchmark_min_time=$min_time 2>/dev/null
else
    echo "no micro-benchmark of the log line: log_line_bench was not built (see $build/bench-build.log)"
fi
# Built with the harness, which depends on it.
"$build/bin/divizira_call_counts"
# The report is written to descriptor 3 (this script's standard output); the JVM's own
# standard output carries only the library's trace and is dropped.
# shellcheck disable=SC2086
java -Xms2g -Xmx2g --enable-native-access=ALL-UNNAMED ${BENCH_JAVA_OPTS:-} -Djava.library.path="$build/lib" \
    -Ddivizira.bench.out=/dev/fd/3 -Ddivizira.bench.seconds="${BENCH_SECONDS:-0.6}" \
    -Ddivizira.bench.quick=$quick \
    -cp "$build/share/java/divizira.jar:$build/bench/divizira-bench.jar" DiviziraBench \
    3>&1 1>/dev/null 2>"$log"
