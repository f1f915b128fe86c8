#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs every test with ctest.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
