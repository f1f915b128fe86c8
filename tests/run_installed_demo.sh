# Runs the divizira-demo command of an installed or unpacked copy on a JVM and fails
# unless it ran to its end without a JVM fault or warning.
# usage (sourced): run_installed_demo LAUNCHER JAVA SCRATCH_DIR WHERE
# shellcheck shell=sh
. "$(dirname "$0")/jvm_faults.sh"
run_installed_demo() {
    demo_status=0
    # The launcher starts JAVA itself: -Xcheck:jni reaches that JVM through the java
    # launcher's JDK_JAVA_OPTIONS (whose "NOTE: Picked up" line is no fault).
    JDK_JAVA_OPTIONS="-Xcheck:jni${JDK_JAVA_OPTIONS:+ $JDK_JAVA_OPTIONS}" JAVA=$2 "$1" > "$3/demo.out" 2> "$3/demo.err" ||
        demo_status=$?
    cat "$3/demo.out"
    if [ $demo_status -ne 0 ] || ! grep -q '^done; controllers left: \[\]$' "$3/demo.out"; then
        cat "$3/demo.err"; echo "the demonstration failed from $4" >&2; exit 1
    fi
    if grep -E "$JVM_FAULTS" "$3/demo.err"; then
        echo "the JVM reported a fault or a warning (above) running from $4" >&2; exit 1
    fi
    echo "the demonstration ran from $4"
}
