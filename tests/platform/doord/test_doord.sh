#!/bin/bash
# The stand-in daemon: what it refuses to bind over, and how it stops.
# usage: test_doord.sh DOORD
set -uo pipefail
doord=$1
dir=$(mktemp -d /tmp/divizira-doord.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
failures=0
check() { # check WHAT COMMAND...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# Starts the daemon in the background and waits for its pid line.
start() {
    "$doord" "$@" > "$dir/out" 2> "$dir/err" &
    pids+=($!)
    for _ in $(seq 200); do
        [ -s "$dir/out" ] && return 0
        kill -0 $! 2>/dev/null || return 1
        sleep 0.02
    done
    return 1
}

door=$dir/a/b/door
check "starts and creates the parent folders" start --pidfile "$dir/pid" "$door"
daemon=${pids[-1]}
check "prints its pid" test "$(cat "$dir/out")" = "$daemon"
check "writes its pid file" test "$(cat "$dir/pid")" = "$daemon"
check "binds a socket" test -S "$door"
check "that anyone may connect to" test "$(stat -c %a "$door")" = 666

"$doord" "$door" > /dev/null 2> "$dir/err2"
check "a second daemon does not take over a live door" test $? -eq 1
check "and says why" grep -q "Address already in use" "$dir/err2"

kill -TERM "$daemon"; wait "$daemon"
check "stops on SIGTERM with status 0" test $? -eq 0
check "leaves the socket file" test -S "$door"
check "removes its pid file" test ! -e "$dir/pid"

check "restarts over the stale socket file" start --unlink-on-exit "$door"
daemon=${pids[-1]}
kill -INT "$daemon"; wait "$daemon"
check "stops on SIGINT with status 0" test $? -eq 0
check "--unlink-on-exit removes the socket file" test ! -e "$door"

echo "not a door" > "$dir/plain"
"$doord" "$dir/plain" > /dev/null 2>&1
check "refuses to bind over a plain file" test $? -eq 1
check "and leaves the file alone" grep -q "not a door" "$dir/plain"

"$doord" > /dev/null 2>&1
check "wants a path" test $? -eq 2

[ "$failures" -eq 0 ]
