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

# Starts the daemon in the background and waits, at most 10 s, for its pid line. The
# daemon prints it once its stop signals are handled; each start has an output file of its
# own and waits for the line naming its own child, so a signal never reaches a daemon that
# would still ignore it (a background child of this shell ignores SIGINT until it execs).
starts=0
start() {
    starts=$((starts + 1))
    out=$dir/out.$starts
    "$doord" "$@" > "$out" 2> "$dir/err" &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 500); do
        [ "$(cat "$out")" = "$pid" ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.02
    done
    echo "the daemon printed no pid line within 10 s"
    return 1
}

start_with_umask() { # start_with_umask MASK ARGS...
    local mask=$1; shift
    local saved
    saved=$(umask)
    umask "$mask"
    start "$@"
    local rc=$?
    umask "$saved"
    return $rc
}

# Whether the process has ended (gone, or a zombie not yet reaped).
ended() {
    local state=
    [ -r "/proc/$1/stat" ] && read -r _ _ state _ < "/proc/$1/stat"
    [ -z "$state" ] || [ "$state" = Z ]
}

# Sends the signal and reaps the daemon, waiting at most 10 s; answers its exit status,
# or 124 when it had to be killed.
stop() { # stop SIGNAL PID
    kill "-$1" "$2"
    for _ in $(seq 500); do
        if ended "$2"; then
            wait "$2"
            return
        fi
        sleep 0.02
    done
    echo "the daemon did not stop on SIG$1 within 10 s"
    kill -KILL "$2"
    wait "$2"
    return 124
}

# The foreground runs end by themselves; a bound turns a hang into a failure.
run() { timeout 10 "$doord" "$@"; }

door=$dir/a/b/door
check "starts and creates the parent folders" start --pidfile "$dir/pid" "$door"
daemon=${pids[-1]}
check "prints its pid" test "$(cat "$out")" = "$daemon"
check "writes its pid file" test "$(cat "$dir/pid")" = "$daemon"
check "binds a socket" test -S "$door"
check "that anyone may connect to" test "$(stat -c %a "$door")" = 666

run "$door" > /dev/null 2> "$dir/err2"
check "a second daemon does not take over a live door" test $? -eq 1
check "and says why" grep -q "Address already in use" "$dir/err2"

stop TERM "$daemon"
check "stops on SIGTERM with status 0" test $? -eq 0
check "leaves the socket file" test -S "$door"
check "removes its pid file" test ! -e "$dir/pid"

check "restarts over the stale socket file" start --unlink-on-exit "$door"
daemon=${pids[-1]}
stop INT "$daemon"
check "stops on SIGINT with status 0" test $? -eq 0
check "--unlink-on-exit removes the socket file" test ! -e "$door"

# Only a stale door the probe would call an exited server is taken over: never one reached
# through a link, nor, as root, one of another user (the probe does not trust it either).
stale=$dir/stale/door
start "$stale" && stop TERM "${pids[-1]}"
ln -s "$stale" "$dir/link-to-stale"
run "$dir/link-to-stale" > /dev/null 2>&1
check "refuses a link to a stale door" test $? -eq 1
check "and leaves the link alone" test -L "$dir/link-to-stale"
if [ "$(id -u)" -eq 0 ]; then
    chown 65534 "$stale"
    run "$stale" > /dev/null 2>&1
    check "refuses a stale door of another user" test $? -eq 1
    check "and leaves it as it was" test "$(stat -c %u "$stale")" = 65534
else
    echo "skipped: a stale door of another user (needs root to make one)"
fi

echo "not a door" > "$dir/plain"
run "$dir/plain" > /dev/null 2> "$dir/err3"
check "refuses to bind over a plain file" test $? -eq 1
check "and says the address is in use, not what the probe of it met" grep -q "Address already in use" "$dir/err3"
check "and leaves the file alone" grep -q "not a door" "$dir/plain"

run > /dev/null 2>&1
check "wants a path" test $? -eq 2

# The mode comes from the umask around bind, whatever umask the daemon was started with.
door=$dir/strict/door
check "starts under umask 077" start_with_umask 077 --unlink-on-exit "$door"
check "and its socket is still 0666" test "$(stat -c %a "$door")" = 666
stop TERM "${pids[-1]}"

# No chmod names the socket's path after bind, where a link swapped in would redirect it;
# the daemon listens with the system's longest queue. Seen by tracing its system calls.
door=$dir/traced/door
if ! command -v strace > /dev/null; then
    echo "skipped: no chmod by name, listen with SOMAXCONN (strace is not installed)"
elif ! why=$(strace -o /dev/null true 2>&1); then
    echo "skipped: no chmod by name, listen with SOMAXCONN (ptrace is not allowed here: $why)"
else
    trace=$dir/trace
    strace -f -o "$trace" -e trace=chmod,fchmodat,fchmod,umask,bind,listen \
        "$doord" --unlink-on-exit --pidfile "$dir/traced.pid" "$door" > "$dir/traced.out" 2>&1 &
    tracer=$!
    for _ in $(seq 500); do
        [ -s "$dir/traced.pid" ] && break
        sleep 0.02
    done
    traced=$(cat "$dir/traced.pid" 2>/dev/null)
    check "starts under strace" test -n "$traced"
    [ -n "$traced" ] && kill -TERM "$traced"
    wait "$tracer"
    check "the trace shows the bind of the path" grep -q "bind(.*\"$door\"" "$trace"
    check "no chmod names the path" sh -c "! grep chmod '$trace' | grep -qF '$door'"
    check "the socket is bound under umask 0111" grep -q "umask(0111)" "$trace"
    check "listens with SOMAXCONN (4096)" grep -qE "listen\([0-9]+, 4096\)" "$trace"
fi

[ "$failures" -eq 0 ]
