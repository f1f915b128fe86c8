#!/bin/sh
# Runs the whole ctest suite N times (default 20) in the plain build (build/) and then in
# the sanitized one (build-sanitize/), to find tests that fail only now and then. Builds
# both first. Prints, for each build, the runs, the failed runs, the time of a run and
# every test that failed with how often; the output of each failed run is kept in the
# build's soak/ folder. Exits 1 when any run failed.
# usage: scripts/soak.sh [N]
# environment: SOAK_JOBS (ctest -j, default nproc), SANITIZE=0 (the plain build only)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-20}
jobs=${SOAK_JOBS:-$(nproc)}
BUILD_DIR=build scripts/build.sh > /dev/null
builds=build
if [ "${SANITIZE:-1}" != 0 ]; then
    BUILD_DIR=build-sanitize SANITIZE_BUILD_ONLY=1 scripts/sanitize.sh > /dev/null
    builds="build build-sanitize"
fi
status=0
for build in $builds; do
    rm -rf "$build/soak"
    mkdir -p "$build/soak"
    failed=0 total=0 slowest=0 fastest=
    for run in $(seq "$runs"); do
        start=$(date +%s%N)
        if ! (cd "$build" && ctest --output-on-failure -j "$jobs") > "$build/soak/run-$run.log" 2>&1; then
            failed=$((failed + 1))
            # ctest lists each failed test as "<number> - <name> (<why>)".
            sed -n '/The following tests FAILED/,$p' "$build/soak/run-$run.log" |
                sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' >> "$build/soak/failed-tests"
        else
            rm "$build/soak/run-$run.log"
        fi
        ms=$((($(date +%s%N) - start) / 1000000))
        total=$((total + ms))
        [ "$ms" -gt "$slowest" ] && slowest=$ms
        [ -z "$fastest" ] || [ "$ms" -lt "$fastest" ] && fastest=$ms
    done
    echo "soak $build: $runs runs, $failed failed; a run took $((total / runs)) ms on average ($fastest to $slowest ms), ctest -j $jobs"
    if [ "$failed" -gt 0 ]; then
        status=1
        sort "$build/soak/failed-tests" | uniq -c | sort -rn | sed 's/^/  failed:/'
        echo "  the output of each failed run is in $build/soak/"
    fi
done
exit $status
