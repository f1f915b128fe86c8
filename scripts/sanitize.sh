#!/bin/sh
# Builds the library, the stand-ins and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer into ${BUILD_DIR:-build-sanitize} and runs every test there.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
BUILD_DIR=${BUILD_DIR:-build-sanitize} scripts/build.sh -DDIVIZIRA_SANITIZE=ON
# SANITIZE_BUILD_ONLY=1 stops after the build (scripts/soak.sh runs the tests itself).
[ "${SANITIZE_BUILD_ONLY:-0}" = 1 ] && exit 0
cd "${BUILD_DIR:-build-sanitize}"
ctest --output-on-failure -j "$(nproc)"
