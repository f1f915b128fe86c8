#!/bin/sh
# Sets up a fresh Debian machine if needed, builds, and runs every test with ctest; then
# the same under AddressSanitizer and UndefinedBehaviorSanitizer (SANITIZE=0 skips that).
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j "$(nproc)")
# A second run of the plain suite catches a test that fails only now and then (scripts/soak.sh runs many).
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j "$(nproc)")
# The stand-ins' parsers under libFuzzer, 20 s a target (FUZZ=0 skips; so does a machine without clang).
[ "${FUZZ:-1}" = 0 ] || BUILD_DIR=build-fuzz scripts/fuzz.sh 20
if [ "${SANITIZE:-1}" != 0 ]; then
    BUILD_DIR=build-sanitize scripts/sanitize.sh
fi
