#!/bin/sh
# Builds the Debian packages from a fresh configuration for /usr, checks what each holds
# (dpkg-deb), unpacks them all into a scratch root (dpkg -x) and runs the demonstration
# from there, with nothing of a build tree. Where lintian is installed, its errors fail it.
# usage: check_packages.sh SOURCE_DIR C_COMPILER CXX_COMPILER JAVA_HOME [JAVA]
# JAVA runs the demonstration (default JAVA_HOME's java; a cross build's gives the target's
# JVM under the emulator, CMAKE_TOOLCHAIN_FILE in the environment its toolchain, and
# DIVIZIRA_EMULATOR the command that runs its programs).
set -eu
src=$1 cc=$2 cxx=$3 java_home=$4 java=${5:-$4/bin/java}
# The architecture of the packages that hold binaries: the target's (DEB_HOST_ARCH on a cross build).
arch=${DEB_HOST_ARCH:-$(dpkg --print-architecture)}
binary_packages="libdivizira-jni divizira-standins divizira-conformance"
emulator=${DIVIZIRA_EMULATOR:-}
. "$(dirname "$0")/run_installed_demo.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/divizira-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_packages: $*" >&2; exit 1; }

if ! { JAVA_HOME=$java_home cmake -S "$src" -B "$work/build" -DCMAKE_INSTALL_PREFIX=/usr \
           -DBUILD_TESTING=OFF -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" &&
       cmake --build "$work/build" -j "$(nproc)" &&
       (cd "$work/build" && cpack -G DEB); } > "$work/build.log" 2>&1; then
    cat "$work/build.log"; fail "the packages could not be built"
fi

# Each package, and the files it must hold (dpkg-deb -c's names, with link targets).
check() {
    package=$1; shift
    deb=$(ls "$work/build/${package}_"*.deb 2>/dev/null) || fail "no package $package"
    echo "== $(basename "$deb")"
    dpkg-deb -f "$deb" Package Version Architecture Depends Provides
    # Every package is for the target or for all; those holding its binaries for the target.
    pkg_arch=$(dpkg-deb -f "$deb" Architecture)
    case $pkg_arch in
        "$arch" | all) ;;
        *) fail "$package is for $pkg_arch, not for $arch or all" ;;
    esac
    case " $binary_packages " in
        *" $package "*) [ "$pkg_arch" = "$arch" ] || fail "$package holds $arch binaries but is for $pkg_arch" ;;
    esac
    dpkg-deb -c "$deb" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' | tee "$work/$package.list"
    for name in "$@" "./usr/share/doc/$package/copyright" "./usr/share/doc/$package/changelog.Debian.gz"; do
        grep -E -q "^$name\$" "$work/$package.list" || fail "$package holds no $name"
    done
    dpkg -x "$deb" "$work/root"
}
check libdivizira-jni './usr/lib/([^/]+/)?jni/libdivizira\.so'
check libdivizira-java './usr/share/java/divizira-0\.1\.jar' './usr/share/java/divizira\.jar -> divizira-0\.1\.jar'
check divizira-standins './usr/lib/([^/]+/)?libtrsmconf\.so' './usr/lib/([^/]+/)?libzezoded\.so' \
    './usr/sbin/vuv_odez_doord' './usr/share/divizira/fabric\.sample'
check divizira-platform-dev './usr/include/divizira/(trsmconf|zezoded|config_records|kstat_records|record_checks)\.h' \
    './usr/include/divizira/platform_symbols\.h'
check divizira-demo './usr/bin/divizira-demo' './usr/share/divizira/divizira-demo\.jar'
check divizira-conformance './usr/bin/divizira-conformance' './usr/share/man/man1/divizira-conformance\.1\.gz'
dpkg-deb -f "$work/build/libdivizira-jni_"*.deb Depends | grep -q 'divizira-standins | divizira-platform' ||
    fail "libdivizira-jni does not depend on the platform libraries' package"
# Its own dependencies come from dpkg-shlibdeps, through the target's package database on a cross build.
dpkg-deb -f "$work/build/libdivizira-jni_"*.deb Depends | grep -q 'libc6 (>= [^)]*).*libcrypt1' ||
    fail "libdivizira-jni has no shared-library dependencies (libc6, libcrypt1)"

# The unpacked kit on the unpacked stand-ins, and its page as man reads it.
lib=$(dirname "$(find "$work/root/usr/lib" -name libtrsmconf.so)")
$emulator "$work/root/usr/bin/divizira-conformance" --trsmconf "$lib/libtrsmconf.so" --zezoded "$lib/libzezoded.so" \
    --case '*.symbols.exported' || fail "the unpacked kit failed on the unpacked stand-ins"
zcat "$work/root/usr/share/man/man1/divizira-conformance.1.gz" | grep -q '^\.TH "*divizira-conformance' ||
    fail "the kit's manual page is not a man page"

run_installed_demo "$work/root/usr/bin/divizira-demo" "$java" "$work" "the unpacked packages"

if command -v lintian > /dev/null; then
    echo "== lintian"
    # The warnings it still gives are listed in the README; an error fails the test.
    lintian --tag-display-limit 0 "$work/build/"*.deb > "$work/lintian" 2>&1 || true
    grep -v 'running with root privileges' "$work/lintian" || true
    ! grep -q '^E: ' "$work/lintian" || fail "lintian found errors (above)"
else
    echo "(lintian is not installed: the packages were not linted)"
fi
