#!/bin/sh
# Installs the build into a temporary prefix and runs the demonstration from the installed
# copy, as a user would: through the installed divizira-demo command, which runs the demo
# jar with `java -jar` on the library in lib/jni and the jar in share/java.
# usage: check_install.sh BUILD_DIR JAVA
set -eu
build=$1 java=$2
. "$(dirname "$0")/run_installed_demo.sh"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/divizira-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"

libdir=$(dirname "$(find "$prefix" -name libtrsmconf.so)")
for f in "$libdir/jni/libdivizira.so" "$libdir/libtrsmconf.so" "$libdir/libzezoded.so" \
         "$prefix/share/java/divizira-0.1.jar" "$prefix/share/java/divizira.jar" \
         "$prefix/share/divizira/divizira-demo.jar" "$prefix/share/divizira/fabric.sample" \
         "$prefix/bin/divizira-demo" "$prefix/sbin/vuv_odez_doord" \
         "$prefix/include/divizira/trsmconf.h" "$prefix/include/divizira/zezoded.h" \
         "$prefix/share/pkgconfig/divizira-platform.pc" \
         "$prefix/share/cmake/DiviziraPlatform/DiviziraPlatformConfig.cmake" \
         "$prefix/share/man/man1/divizira-demo.1.gz" "$prefix/share/man/man8/vuv_odez_doord.8.gz" \
         "$prefix/share/doc/libdivizira-java/README.md"; do
    [ -e "$f" ] || { echo "not installed: $f"; cat "$prefix/install.log"; exit 1; }
done
[ "$(readlink "$prefix/share/java/divizira.jar")" = divizira-0.1.jar ] ||
    { echo "share/java/divizira.jar is not a link to divizira-0.1.jar"; exit 1; }

# Nothing of the tests in an install: the store's fault hook lives only in their variant.
! find "$prefix" -name 'libtrsmconf_fault_hook*' | grep . || { echo "the tests' store variant was installed"; exit 1; }
! grep -a -q TRSMCONF_FAULT "$libdir/libtrsmconf.so" || { echo "the installed libtrsmconf.so reads TRSMCONF_FAULT"; exit 1; }

# The installed kit finds the prefix's platform libraries by their names alone (not in a
# sanitizer build: AddressSanitizer's dlopen searches its own run path, not the kit's). On
# a cross build it runs under the emulator (DIVIZIRA_EMULATOR). A build for /usr gives its
# binaries no run path (the linker's own path holds the libraries there): its kit is shown
# the prefix's library folder.
if [ -e "$prefix/bin/divizira-conformance" ] && [ -z "${DIVIZIRA_SANITIZED:-}" ]; then
    kit_libs=""
    readelf -d "$prefix/bin/divizira-conformance" | grep -q '(RUNPATH)\|(RPATH)' || kit_libs=$libdir
    # shellcheck disable=SC2086 # DIVIZIRA_EMULATOR is a command of several words
    (cd "$prefix" && env ${kit_libs:+"LD_LIBRARY_PATH=$kit_libs"} "TRSMCONF_DIR=$prefix" \
        "ZEZODED_FABRIC=$prefix/share/divizira/fabric.sample" \
        ${DIVIZIRA_EMULATOR:-} "$prefix/bin/divizira-conformance" --case '*.symbols.exported' > "$prefix/kit.log" 2>&1) ||
        { cat "$prefix/kit.log"; echo "the installed kit did not find the installed platform libraries"; exit 1; }
fi

run_installed_demo "$prefix/bin/divizira-demo" "$java" "$prefix" "the installed copy"
