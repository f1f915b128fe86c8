#!/bin/sh
# Builds the fuzz targets of the stand-ins' file parsers with clang, libFuzzer,
# AddressSanitizer and UBSan into ${BUILD_DIR:-build-fuzz}, and runs each for SECONDS
# (default 20) from its corpus in the repository. New inputs go to the build folder's
# own corpus; a crash, leak, hang or round-trip difference stops the run with its input
# under fuzz-artifacts/. Where clang or its libFuzzer runtime cannot be had, says so and
# skips. FUZZ_JOBS (default 1) runs that many fuzzing processes a target.
# usage: scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${FUZZ_JOBS:-1}
build=${BUILD_DIR:-build-fuzz}
SETUP_FUZZ=1 scripts/setup-debian.sh || echo "fuzz: could not install clang and its libFuzzer runtime"
if ! command -v clang++ > /dev/null ||
    ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2> /dev/null; then
    echo "fuzz: SKIPPED: clang++ with libFuzzer (Debian packages clang, libclang-rt-14-dev) is missing"
    exit 0
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DDIVIZIRA_FUZZ=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_store_file fuzz_fabric_file
for target in fuzz_store_file fuzz_fabric_file; do
    corpus=tests/platform/fuzz/corpus/$target
    mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target"
    echo "fuzz: $target for $seconds s"
    "$build/bin/$target" -max_total_time="$seconds" -fork="$jobs" -timeout=10 -rss_limit_mb=2048 \
        -dict="tests/platform/fuzz/$target.dict" -artifact_prefix="$build/fuzz-artifacts/$target/" \
        -print_final_stats=1 "$build/fuzz-corpus/$target" "$corpus" > "$build/$target.log" 2>&1 || {
        tail -n 60 "$build/$target.log"
        echo "fuzz: $target FAILED; its input is under $build/fuzz-artifacts/$target/ (once fixed, add it to $corpus)"
        exit 1
    }
    grep '^#' "$build/$target.log" | tail -n 1
done
