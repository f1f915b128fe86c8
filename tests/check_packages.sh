#!/bin/sh
# Builds the Debian packages twice, from fresh configurations for /usr in two build
# folders, and checks that both give the same packages byte for byte; checks what each
# holds and declares (dpkg-deb), the jar's Maven entry and Javadoc, the hardening of the
# packaged binaries (check_hardening.sh), the debug-symbol packages (build ids, gdb), the
# -dev package's pkg-config and CMake files with a downstream program built both ways
# against it and its dependencies alone, the stand-ins' symbols file through
# dpkg-shlibdeps, that packaging stops without a dpkg-shlibdeps that runs, that every
# relative link of each packaged doc folder resolves there (check_links.sh), that every
# /usr path of the kit's manual page is packaged; unpacks them all into a scratch root
# (dpkg -x) and runs the demonstration from there. Where lintian is installed, its errors
# fail it. With DIVIZIRA_PACKAGES_OUT set, the checked packages are copied there.
# usage: check_packages.sh SOURCE_DIR C_COMPILER CXX_COMPILER JAVA_HOME [JAVA]
# JAVA runs the demonstration (default JAVA_HOME's java). On a cross build it is the
# target's JVM under the emulator, and the environment holds CMAKE_TOOLCHAIN_FILE (which
# the builds here take), DIVIZIRA_TARGET_ROOT, DEB_HOST_ARCH and DIVIZIRA_EMULATOR (the
# command that runs a target program).
set -eu
src=$1 cc=$2 cxx=$3 java_home=$4 java=${5:-$4/bin/java}
# The architecture of the packages that hold binaries: the target's.
arch=${DEB_HOST_ARCH:-$(dpkg --print-architecture)}
binary_packages="libdivizira-jni divizira-standins divizira-conformance"
emulator=${DIVIZIRA_EMULATOR:-}
# A cross build's downstream program finds the unpacked -dev package outside the target's
# root, and dpkg-shlibdeps the target's C library in it.
cross_find="" target_libdirs=""
# Its own messages are silenced, so a failure is named here rather than ending the test mutely.
multiarch=$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null) ||
    { echo "check_packages: dpkg-architecture knows no multiarch folder for '$arch'" >&2; exit 1; }
if [ -n "${DIVIZIRA_TARGET_ROOT:-}" ]; then
    cross_find=-DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH
    target_libdirs="-l$DIVIZIRA_TARGET_ROOT/lib/$multiarch -l$DIVIZIRA_TARGET_ROOT/usr/lib/$multiarch"
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/run_installed_demo.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/divizira-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_packages: $*" >&2; exit 1; }
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8

# Two folders of different names and depths: nothing of either may reach a package.
build_packages() {
    if ! { JAVA_HOME=$java_home cmake -S "$src" -B "$1" -DCMAKE_INSTALL_PREFIX=/usr \
               -DBUILD_TESTING=OFF -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" &&
           cmake --build "$1" -j "$jobs" && (cd "$1" && cpack -G DEB); } > "$1.log" 2>&1; then
        cat "$1.log"; fail "the packages could not be built in $1"
    fi
}
build=$work/build
build_packages "$build"
mkdir "$work/again"
build_packages "$work/again/other-build"

echo "== the same packages from both folders"
for deb in "$build"/*.deb "$build"/*.ddeb; do
    name=$(basename "$deb") other=$work/again/other-build/$(basename "$deb")
    [ -f "$other" ] || fail "the second build made no $name"
    if ! cmp "$deb" "$other"; then
        mkdir -p "$work/diff/a" "$work/diff/b"
        dpkg-deb -R "$deb" "$work/diff/a/$name"; dpkg-deb -R "$other" "$work/diff/b/$name"
        diff -r "$work/diff/a/$name" "$work/diff/b/$name" || true
        fail "$name differs between the two build folders (above)"
    fi
    echo "$name"
done

# Built a little apart in time, the two could still share a leaked time: every file of
# every package, and every jar entry, carries the one date of SOURCE_DATE_EPOCH.
for deb in "$build"/*.deb "$build"/*.ddeb; do TZ=UTC dpkg-deb -c "$deb"; done | awk '{print $4, $5}' | sort -u > "$work/dates"
[ "$(wc -l < "$work/dates")" = 1 ] || { cat "$work/dates"; fail "the packaged files carry more than one date (above)"; }
for jar in "$build"/share/java/divizira-*.jar "$build"/share/divizira/divizira-demo.jar; do
    unzip -l "$jar" | awk '$2 ~ /^[0-9][0-9][0-9][0-9]-/ {print $2, $3}' | sort -u | grep -v -x -F "$(cat "$work/dates")" &&
        fail "$(basename "$jar") has entries dated otherwise than the packages' $(cat "$work/dates")"
done
echo "every file and jar entry dated $(cat "$work/dates")"

# Each package, and the files it must hold (dpkg-deb -c's names, with link targets).
check() {
    package=$1; shift
    deb=$(ls "$build/${package}_"*.*deb 2>/dev/null) || fail "no package $package"
    echo "== $(basename "$deb")"
    dpkg-deb -f "$deb" Package Version Architecture Depends Provides
    # Every package is for the target or for all; those holding its binaries for the target.
    pkg_arch=$(dpkg-deb -f "$deb" Architecture)
    case $pkg_arch in
        "$arch" | all) ;;
        *) fail "$package is for $pkg_arch, not for $arch or all" ;;
    esac
    case " $binary_packages " in
        *" ${package%-dbgsym} "*) [ "$pkg_arch" = "$arch" ] || fail "$package holds $arch binaries but is for $pkg_arch" ;;
    esac
    dpkg-deb -c "$deb" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' | tee "$work/$package.list"
    case $package in
        *-dbgsym) docs="" ;;
        *) docs="./usr/share/doc/$package/copyright ./usr/share/doc/$package/changelog.Debian.gz" ;;
    esac
    for name in "$@" $docs; do
        grep -E -q "^$name\$" "$work/$package.list" || fail "$package holds no $name"
    done
    dpkg -x "$deb" "$work/root"
    # A package for all architectures names no folder of the one it was built on (its
    # documents aside): installed on another, such a path would not exist.
    if [ "$pkg_arch" = all ]; then
        mkdir -p "$work/all"
        dpkg -x "$deb" "$work/all/$package"
        ! grep -r -l -a -F "/$multiarch" "$work/all/$package" | grep -v "/usr/share/doc/" ||
            fail "$package, for all architectures, names the $multiarch folder (above)"
    fi
    # Every architecture-specific package names its C library.
    if [ "$(dpkg-deb -f "$deb" Architecture)" != all ] && [ "${package%-dbgsym}" = "$package" ]; then
        dpkg-deb -f "$deb" Depends | grep -E -q '(^|, )libc6( |,|$)' || fail "$package does not depend on libc6"
    fi
}
lib='./usr/lib/([^/]+/)?'
check libdivizira-jni "${lib}jni/libdivizira\.so"
maven=./usr/share/maven-repo/com/kel/tolvane/fabric_management/divizira
check libdivizira-java './usr/share/java/divizira-0\.1\.jar' './usr/share/java/divizira\.jar -> divizira-0\.1\.jar' \
    './usr/share/doc/libdivizira-java/README\.md' './usr/share/doc/libdivizira-java/docs/packaging\.md' \
    "$maven/0\.1/divizira-0\.1\.pom" "$maven/0\.1/divizira-0\.1\.jar -> .*" "$maven/0\.1/divizira-0\.1-sources\.jar" \
    "$maven/debian/divizira-debian\.pom" "$maven/debian/divizira-debian\.jar -> .*" "$maven/debian/divizira-debian-sources\.jar -> .*"
check libdivizira-java-doc './usr/share/doc/libdivizira-java/api/index\.html'
check divizira-standins "${lib}libtrsmconf\.so" "${lib}libzezoded\.so" \
    './usr/sbin/vuv_odez_doord' './usr/share/divizira/fabric\.sample' './usr/share/man/man8/vuv_odez_doord\.8\.gz'
check divizira-platform-dev './usr/include/divizira/(trsmconf|zezoded|config_records|kstat_records|record_checks)\.h' \
    './usr/share/pkgconfig/divizira-platform\.pc' './usr/share/cmake/DiviziraPlatform/DiviziraPlatformConfig\.cmake' \
    './usr/share/cmake/DiviziraPlatform/DiviziraPlatformConfigVersion\.cmake' \
    './usr/include/divizira/platform_symbols\.h' './usr/share/doc/divizira-platform-dev/docs/(platform|store-format)\.md'
check divizira-demo './usr/bin/divizira-demo' './usr/share/divizira/divizira-demo\.jar' './usr/share/man/man1/divizira-demo\.1\.gz'
check divizira-conformance './usr/bin/divizira-conformance' './usr/share/man/man1/divizira-conformance\.1\.gz'
check libdivizira-jni-dbgsym './usr/lib/debug/\.build-id/[0-9a-f]{2}/[0-9a-f]+\.debug' \
    './usr/share/doc/libdivizira-jni-dbgsym -> libdivizira-jni'
check divizira-standins-dbgsym './usr/lib/debug/\.build-id/[0-9a-f]{2}/[0-9a-f]+\.debug'
check divizira-conformance-dbgsym './usr/lib/debug/\.build-id/[0-9a-f]{2}/[0-9a-f]+\.debug'
dpkg-deb -f "$build/libdivizira-jni_"*.deb Depends | grep -q 'divizira-standins | divizira-platform' ||
    fail "libdivizira-jni does not depend on the platform libraries' package"
root=$work/root
libdir=$(dirname "$(find "$root/usr/lib" -name libtrsmconf.so)")
jni=$libdir/jni/libdivizira.so

echo "== the Maven entry and the Javadoc of the jar"
# Each version folder holds a pom naming it and a link to the jar of /usr/share/java, as
# maven-repo-helper lays them out (check_maven_entry.sh builds against them with maven).
jar=$root/usr/share/java/divizira-0.1.jar
for version in 0.1 debian; do
    dir=$root/${maven#./}/$version
    [ "$(readlink -f "$dir/divizira-$version.jar")" = "$(readlink -f "$jar")" ] ||
        fail "the Maven entry $version does not link to /usr/share/java/divizira.jar"
    for field in "groupId>com.kel.tolvane.fabric_management<" "artifactId>divizira<" "version>$version<"; do
        grep -q "^	<$field" "$dir/divizira-$version.pom" || fail "divizira-$version.pom lacks <$field"
    done
    unzip -l "$dir/divizira-$version-sources.jar" | grep -q ' com/kel/tolvane/fabric_management/tvrsmp/DIVizira\.java$' ||
        fail "the sources jar of $version lacks DIVizira.java"
done
# A page for every public class of the jar, and an overview of every package.
api=$root/usr/share/doc/libdivizira-java/api
for class in $(unzip -Z1 "$jar" | sed -n 's/^\(com\/[^$]*\)\.class$/\1/p'); do
    [ -f "$api/$class.html" ] || fail "the Javadoc has no page of $class"
    package=$(dirname "$class")
    grep -q 'class="package-description"' "$api/$package/package-summary.html" ||
        fail "the Javadoc has no overview of $package"
done
astray=$(find "$api" -type l ! -lname '../../../../javascript/*')
[ -z "$astray" ] || fail "links of the Javadoc that lead elsewhere than Debian's javascript folder: $astray"

echo "== no build folder in any packaged file"
! grep -r -l -a -F "$work" "$root" || fail "the files above hold a build folder's path"

echo "== every relative link of the packaged docs resolves inside its own folder"
for doc in libdivizira-java divizira-platform-dev; do
    sh "$here/check_links.sh" "$root/usr/share/doc/$doc" || fail "a page in /usr/share/doc/$doc links to a file not there (above)"
done

echo "== the test hook is not shipped"
! grep -a -q TRSMCONF_FAULT "$libdir/libtrsmconf.so" || fail "the packaged libtrsmconf.so reads TRSMCONF_FAULT"

shipped_elves="$jni $libdir/libtrsmconf.so $libdir/libzezoded.so $root/usr/sbin/vuv_odez_doord
    $root/usr/bin/divizira-conformance"
echo "== hardening of the packaged binaries"
# shellcheck disable=SC2086
sh "$here/check_hardening.sh" $shipped_elves || fail "a packaged binary lacks a hardening flag (above)"

echo "== debug symbols"
for elf in $shipped_elves; do
    id=$(readelf -n "$elf" 2>/dev/null | sed -n 's/^ *Build ID: //p')
    debug=$root/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
    [ -n "$id" ] && [ -f "$debug" ] || fail "no debug file for $(basename "$elf") (build id '$id')"
    ! readelf -S "$elf" 2>/dev/null | grep -q '\.debug_info' || fail "$(basename "$elf") is not stripped"
    readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "$debug holds no debug information"
    echo "$(basename "$elf"): $id"
done
# gdb finds the split debug file by the build id and reads a source line from it.
gdb -nx -batch -ex "set debug-file-directory $root/usr/lib/debug" -ex "file $jni" \
    -ex 'info line Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_version' > "$work/gdb.out" 2>&1 || true
cat "$work/gdb.out"
grep -q '^Line [0-9]* of "[^"]*divizira' "$work/gdb.out" || fail "gdb did not read the library's debug symbols"

echo "== a downstream program against the -dev package and its dependencies alone"
# The -dev package unpacked with the first package each of its dependencies names, as
# installing it alone would bring. The libraries it names are linked by name, found in
# that unpacked library folder as they would be in the linker's own path once installed
# (a -L of the test's: LIBRARY_PATH would do natively, but a cross compiler ignores it).
dev_deb=$(ls "$build/divizira-platform-dev_"*.deb)
dev_depends=$(dpkg-deb -f "$dev_deb" Depends)
echo "divizira-platform-dev depends on: $dev_depends"
[ -n "$dev_depends" ] || fail "divizira-platform-dev has no Depends"
dev_root=$work/dev-root
dpkg -x "$dev_deb" "$dev_root"
for first in $(echo "$dev_depends" | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/[[:space:]]//g'); do
    dep_deb=$(ls "$build/${first}_"*.deb 2>/dev/null) || fail "divizira-platform-dev depends on $first, which is not built here"
    dpkg -x "$dep_deb" "$dev_root"
done
dev_libdir=$(dirname "$(find "$dev_root/usr/lib" -name libtrsmconf.so)")
cat > "$work/downstream.c" <<'C'
#include <trsmconf.h>
#include <zezoded.h>
#include <stdio.h>
#include <stdlib.h>
int main(void) {
    tci_portid_t *tcis = NULL;
    int n = fetch_rsm_tci_portids(&tcis);
    if (n > 0) free(tcis);
    printf("%d %d\n", (int)trsm_get_num_controllers(), n > 0);
    return 0;
}
C
pc() { PKG_CONFIG_SYSROOT_DIR=$dev_root PKG_CONFIG_LIBDIR=$dev_root/usr/share/pkgconfig pkg-config "$@" divizira-platform; }
flags=$(pc --cflags --libs) || fail "pkg-config does not know divizira-platform"
echo "pkg-config --cflags --libs: $flags"
for library in trsmconf zezoded; do
    case " $(pc --libs) " in
        *" -l$library "*) ;;
        *) fail "the pkg-config file does not link lib$library.so" ;;
    esac
done
# shellcheck disable=SC2086
"$cc" "$work/downstream.c" $flags -L"$dev_libdir" -o "$work/downstream-pc" || fail "the pkg-config build failed"
mkdir -p "$work/downstream"
cp "$work/downstream.c" "$work/downstream/"
cat > "$work/downstream/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.18)
project(downstream C)
find_package(DiviziraPlatform 0.1 REQUIRED)
add_executable(downstream downstream.c)
target_link_libraries(downstream PRIVATE Divizira::platform trsmconf zezoded)
CM
{ cmake -S "$work/downstream" -B "$work/downstream/build" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$dev_root/usr" -DCMAKE_EXE_LINKER_FLAGS="-L$dev_libdir" $cross_find &&
  cmake --build "$work/downstream/build"; } > "$work/downstream.log" 2>&1 ||
    { cat "$work/downstream.log"; fail "the find_package build failed"; }
for program in "$work/downstream-pc" "$work/downstream/build/downstream"; do
    [ "$(LD_LIBRARY_PATH=$dev_libdir ZEZODED_FABRIC=$dev_root/usr/share/divizira/fabric.sample \
        $emulator "$program")" = "16 1" ] || fail "$(basename "$program") did not run on the stand-ins"
done
# dpkg-shlibdeps ties the program to the stand-ins through their symbols file.
dpkg-deb -R "$build/divizira-standins_"*.deb "$work/standins"
mkdir -p "$work/shlibdeps/debian" && : > "$work/shlibdeps/debian/control"
(cd "$work/shlibdeps" && dpkg-shlibdeps -O $target_libdirs -S"$work/standins" "$work/downstream-pc") > "$work/shlibdeps.out" 2>&1 ||
    { cat "$work/shlibdeps.out"; fail "dpkg-shlibdeps could not resolve the downstream program"; }
cat "$work/shlibdeps.out"
grep -q '^shlibs:Depends=.*divizira-standins (>= 0\.1) | divizira-platform' "$work/shlibdeps.out" ||
    fail "dpkg-shlibdeps did not tie the program to divizira-standins"

echo "== no packages without a dpkg-shlibdeps that runs"
# A machine without dpkg-dev, as PATH shows it: no dpkg-shlibdeps at all, one that is a
# file without execute permission, one whose interpreter is missing.
for case in absent not-executable broken; do
    mkdir -p "$work/nopath-$case"
    fake=$work/nopath-$case/dpkg-shlibdeps
    case $case in
        not-executable) printf '#!/bin/sh\nexit 0\n' > "$fake"; chmod 644 "$fake" ;;
        broken) printf '#!/nonexistent/interpreter\n' > "$fake"; chmod 755 "$fake" ;;
    esac
    if (cd "$build" && PATH=$work/nopath-$case "$(command -v cpack)" -G DEB -B "$work/nodeps-$case") > "$work/nodeps.log" 2>&1; then
        cat "$work/nodeps.log"; fail "cpack made packages with dpkg-shlibdeps $case"
    fi
    grep -q 'dpkg-dev' "$work/nodeps.log" || { cat "$work/nodeps.log"; fail "the refusal with dpkg-shlibdeps $case does not name dpkg-dev"; }
    ! ls "$work/nodeps-$case/"*.deb > /dev/null 2>&1 || fail "packages were made with dpkg-shlibdeps $case"
    echo "$case: $(grep -o '[^ ]*dpkg-shlibdeps[^:]*' "$work/nodeps.log" | head -1)"
done

# The unpacked kit on the unpacked stand-ins, and its page as man reads it.
$emulator "$root/usr/bin/divizira-conformance" --trsmconf "$libdir/libtrsmconf.so" --zezoded "$libdir/libzezoded.so" \
    --case '*.symbols.exported' || fail "the unpacked kit failed on the unpacked stand-ins"
zcat "$root/usr/share/man/man1/divizira-conformance.1.gz" | grep -q '^\.TH "*divizira-conformance' ||
    fail "the kit's manual page is not a man page"
echo "== every /usr path the kit's manual page names is in a package"
zcat "$root/usr/share/man/man1/divizira-conformance.1.gz" | sed -e 's/\\&//g' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' |
    grep -o '/usr/[A-Za-z0-9_./+-]*' | sed 's/\.*$//' | sort -u > "$work/man-paths"
[ -s "$work/man-paths" ] || fail "no /usr path read from the kit's manual page (the check lost its reading of it)"
while read -r path; do
    [ -e "$root$path" ] || fail "divizira-conformance(1) names $path, which no package installs"
    echo "$path"
done < "$work/man-paths"

run_installed_demo "$root/usr/bin/divizira-demo" "$java" "$work" "the unpacked packages"

if command -v lintian > /dev/null; then
    echo "== lintian --pedantic"
    # The warnings it still gives are listed in docs/packaging.md; an error fails the test.
    lintian --pedantic --tag-display-limit 0 "$build/"*.deb "$build/"*.ddeb > "$work/lintian" 2>&1 || true
    grep -v 'running with root privileges' "$work/lintian" || true
    ! grep -q '^E: ' "$work/lintian" || fail "lintian found errors (above)"
else
    echo "(lintian is not installed: the packages were not linted)"
fi

# The checked packages, for the tests that install them (check_site_platform.sh).
if [ -n "${DIVIZIRA_PACKAGES_OUT:-}" ]; then
    rm -rf "$DIVIZIRA_PACKAGES_OUT" && mkdir -p "$DIVIZIRA_PACKAGES_OUT"
    cp "$build"/*.deb "$DIVIZIRA_PACKAGES_OUT/"
fi
