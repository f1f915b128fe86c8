#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs the demonstration.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh > /dev/null
build=${BUILD_DIR:-build}
java -Djava.library.path="$build/lib" -cp "$build/src/java/divizira.jar:$build/examples/divizira-demo.jar" DiviziraDemo
