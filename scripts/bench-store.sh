#!/bin/sh
# Times two builds of the configuration store against each other: the write and the read of
# one configuration of 10,000 members (bench/store_ab.cpp), in alternating processes, so
# that where a library lands in a process does not count for one of them, and both share
# whatever else the machine does. Prints each library's median of the per-process
# medians, and the median and quartiles of the per-pair ratios B / A.
#
# usage: scripts/bench-store.sh LIB_A.so LIB_B.so [PAIRS] [ROUNDS]
# e.g. A a libtrsmconf.so built from main, B one built from a branch (same build type).
set -eu
[ $# -ge 2 ] || { echo "usage: $0 LIB_A.so LIB_B.so [PAIRS] [ROUNDS]" >&2; exit 2; }
a=$(realpath "$1")
b=$(realpath "$2")
pairs=${3:-20}
rounds=${4:-20}
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIVIZIRA_SANITIZE=OFF -DBUILD_TESTING=OFF -DDIVIZIRA_BENCH=ON &&
       cmake --build "$build" --target store_ab; } > "$build/store-ab-build.log" 2>&1; then
    cat "$build/store-ab-build.log" >&2
    echo "bench-store.sh: the build failed (above)" >&2
    exit 1
fi
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm  # as bench.sh: the library, not the disk
scratch=$(mktemp -d "$base/divizira-store-ab.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
i=0
while [ "$i" -lt "$pairs" ]; do
    # Alternate which goes first, so that neither always follows the other.
    if [ $((i % 2)) -eq 0 ]; then first=$a; second=$b; else first=$b; second=$a; fi
    for lib in "$first" "$second"; do
        rm -rf "$scratch/run" && mkdir "$scratch/run"
        echo "$lib $("$build/bin/store_ab" "$scratch/run" "$rounds" "$lib")"
    done
    i=$((i + 1))
done | awk -v a="$a" -v b="$b" -v pairs="$pairs" -v rounds="$rounds" '
    function median(v, n,   i, j, t) {  # sorts v[1..n] in place
        for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
        return v[int((n + 1) / 2)]
    }
    function q(v, n, f) { return v[int(f * (n - 1)) + 1] }
    $1 == a { na++; aw[na] = $2; ar[na] = $3 }
    $1 == b { nb++; bw[nb] = $2; br[nb] = $3 }
    END {
        for (i = 1; i <= na; i++) { rw[i] = bw[i] / aw[i]; rr[i] = br[i] / ar[i] }
        printf "%d pairs of processes, %d rounds each, 10,000 members; A = %s, B = %s\n", pairs, rounds, a, b
        mw = median(rw, na); mr = median(rr, na)
        printf "write: A %.0f us, B %.0f us; B/A %.3f (quartiles %.3f-%.3f)\n", median(aw, na), median(bw, nb), mw, q(rw, na, 0.25), q(rw, na, 0.75)
        printf "read:  A %.0f us, B %.0f us; B/A %.3f (quartiles %.3f-%.3f)\n", median(ar, na), median(br, nb), mr, q(rr, na, 0.25), q(rr, na, 0.75)
    }'
