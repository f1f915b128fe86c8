#!/bin/sh
# Installs the Debian packages the build, the tests and the demonstration need, when
# any is missing. Needs root (or sudo) only when something is to be installed.
# usage: scripts/setup-debian.sh [--check]
set -eu
# Building: a JDK, CMake, g++ and libxcrypt. Testing: GoogleTest, JUnit 5, valgrind,
# util-linux (unshare), strace (the daemon's system calls), and dpkg-dev with lintian,
# pkgconf, gdb, file and unzip for the Debian packages. scdoc turns the manual pages'
# sources into man format.
packages="openjdk-17-jdk-headless cmake make g++ binutils libcrypt-dev
libgtest-dev libgmock-dev junit5 valgrind util-linux strace dpkg-dev lintian pkgconf gdb file unzip scdoc"
# The Maven entry of the Java package is built against offline: Debian's maven with the
# two plugins its compile phase runs (32 packages with their dependencies on a machine
# without them, a 10 MB download).
packages="$packages maven libmaven-compiler-plugin-java libmaven-resources-plugin-java"
# The conformance kit: its JUnit and JSON reports, and the tools its tests read the reports
# with (xmllint, jq).
packages="$packages libpugixml-dev nlohmann-json3-dev libxml2-utils jq"
# The cross legs (scripts/test-cross.sh) install their own cross compiler and qemu-user-static.
# The fuzz step (scripts/fuzz.sh) alone needs clang with its libFuzzer runtime: SETUP_FUZZ=1.
[ "${SETUP_FUZZ:-0}" = 1 ] && packages="$packages clang libclang-rt-14-dev"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
# --check: only say what is missing (exit 1), as a test that runs the scripts asks first.
if [ "${1:-}" = --check ]; then
    echo "missing:$missing"
    exit 1
fi
echo "installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
