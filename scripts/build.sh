#!/bin/sh
# Configures and builds into ${BUILD_DIR:-build} (RelWithDebInfo unless CMAKE_BUILD_TYPE says otherwise).
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" ${CMAKE_BUILD_TYPE:+-DCMAKE_BUILD_TYPE=$CMAKE_BUILD_TYPE} "$@"
cmake --build "$build" -j "$(nproc)"
