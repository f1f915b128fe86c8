#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs every test with ctest; then
# the same under AddressSanitizer and UndefinedBehaviorSanitizer (SANITIZE=0 skips that).
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j "$(nproc)")
if [ "${SANITIZE:-1}" != 0 ]; then
    BUILD_DIR=build-sanitize scripts/sanitize.sh
fi
