#!/bin/sh
# Cross-builds for ARCH (arm64, s390x) into build-cross-ARCH/ and runs the whole ctest
# suite there under qemu-user with the target's own JVM; on arm64 the Debian packages are
# built too and left in that folder.
#
# The host gets only the cross compiler and qemu-user-static. The target's packages (its
# JDK, libcrypt, GoogleTest and what they need) are fetched by a private apt of the build
# folder (apt-get install --download-only against an empty package database) and unpacked
# with dpkg -x into build-cross-ARCH/target-root: through multiarch they would force the
# host's own JDK and libraries to the same versions. That root is the emulator's only root
# (-L): it must not be mixed with the cross compiler's libc.
#
# Exit status: ctest's (non-zero on any failure); 77 when the cross packages cannot be had
# (no archive reachable, no package for ARCH), which scripts/test.sh reports without failing.
# usage: scripts/test-cross.sh ARCH [CMAKE_ARGS...]   (JOBS: parallel jobs, default all cores)
set -eu
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/test-cross.sh arm64|s390x [CMAKE_ARGS...]}
shift
case $arch in
    arm64) triplet=aarch64-linux-gnu qemu=aarch64 ;;
    s390x) triplet=s390x-linux-gnu qemu=s390x ;;
    *) echo "test-cross: no cross leg for '$arch' (arm64, s390x)" >&2; exit 2 ;;
esac
UNAVAILABLE=77
unavailable() {
    echo "test-cross: $arch: the cross packages cannot be had: $*" >&2
    exit $UNAVAILABLE
}
build=${BUILD_DIR:-build-cross-$arch}
jobs=${JOBS:-$(nproc)}
mkdir -p "$build"
build=$(cd "$build" && pwd)
root=$build/target-root
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The host's part: the cross compiler (with its binutils) and the emulator.
host_packages="g++-$triplet qemu-user-static"
missing=""
for p in $host_packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "test-cross: installing:$missing"
    { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive \
        $sudo apt-get install -y -q --no-install-recommends $missing; } ||
        unavailable "apt-get could not install$missing"
fi

# The target's part, fetched once: a new list of packages makes a new root. Those of
# scripts/setup-debian.sh that the build links or includes, for the target.
target_packages="openjdk-17-jdk-headless libcrypt-dev libgtest-dev libgmock-dev libpugixml-dev
nlohmann-json3-dev libc6 libstdc++6 libgcc-s1"
if [ "$(cat "$root.stamp" 2>/dev/null)" != "$target_packages" ]; then
    echo "== gathering the $arch packages into $root"
    start=$(date +%s)
    apt_dir=$build/apt
    rm -rf "$root" "$root.stamp" "$apt_dir"
    mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/preferences.d"
    : > "$apt_dir/state/status"
    # The host's sources and keys, the target's architecture, a database and cache of its own.
    cat > "$apt_dir/apt.conf" <<EOF
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
APT::Sandbox::User "root";
Dir::State "$apt_dir/state";
Dir::State::status "$apt_dir/state/status";
Dir::Cache "$apt_dir/cache";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Debug::NoLocking "true";
Acquire::Languages "none";
EOF
    export APT_CONFIG="$apt_dir/apt.conf"
    # An archive without this architecture (the security archive for s390x) is skipped by apt.
    apt-get -q update > "$apt_dir/update.log" 2>&1 || { cat "$apt_dir/update.log"; unavailable "apt-get update failed"; }
    apt-get -q -y install --download-only $target_packages > "$apt_dir/download.log" 2>&1 ||
        { grep -E "^(W|E):" "$apt_dir/update.log"; cat "$apt_dir/download.log"; unavailable "apt-get could not download the $arch packages"; }
    unset APT_CONFIG
    admin=$root/var/lib/dpkg
    mkdir -p "$admin/info" "$admin/updates"
    : > "$admin/status"
    echo 1 > "$admin/info/format"  # names of Multi-Arch: same packages carry their architecture
    printf '%s\n' "$(dpkg --print-architecture)" "$arch" > "$admin/arch"
    for deb in "$apt_dir/cache/archives/"*.deb; do
        dpkg-deb -x "$deb" "$root"
        # A package database of the root for dpkg-shlibdeps: each package installed, the
        # files it holds (as they lie under the root) and its shared-library information.
        name=$(dpkg-deb -f "$deb" Package)
        if [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ]; then
            name="$name:$(dpkg-deb -f "$deb" Architecture)"
        fi
        { dpkg-deb -f "$deb" Package Version Architecture Multi-Arch Maintainer Source Provides Depends Description |
              sed '1a Status: install ok installed'; echo; } >> "$admin/status"
        dpkg-deb -c "$deb" | awk -v root="$root" '{ p = substr($6, 2); sub("/$", "", p); print root p }' \
            > "$admin/info/$name.list"
        control=$(mktemp -d "$build/control.XXXXXX")
        dpkg-deb -e "$deb" "$control"
        for f in shlibs symbols; do
            if [ -f "$control/$f" ]; then cp "$control/$f" "$admin/info/$name.$f"; fi
        done
        rm -rf "$control"
    done
    # Links to absolute paths mean the target's own root: point them into this one.
    find "$root" -type l -lname '/*' | while read -r link; do
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$(readlink "$link")")" "$link"
    done
    [ -x "$root/usr/lib/jvm/java-17-openjdk-$arch/bin/java" ] || unavailable "no $arch JDK in the packages"
    echo "$target_packages" > "$root.stamp"
    echo "== $(ls "$apt_dir/cache/archives/"*.deb | wc -l) packages gathered in $(($(date +%s) - start)) s"
    rm -rf "$apt_dir/cache/archives/"*.deb
fi

start=$(date +%s)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triplet.cmake" \
    -DDIVIZIRA_TARGET_ROOT="$root" -DCMAKE_INSTALL_PREFIX=/usr "$@"
cmake --build "$build" -j "$jobs"
echo "== built for $arch in $(($(date +%s) - start)) s"

# The packages first, so that a failing suite still leaves them to look at.
if [ "$arch" = arm64 ]; then
    # The same environment as the package test's (DIVIZIRA_CROSS_PACKAGE_ENV of the toolchain).
    (cd "$build" && rm -f ./*.deb ./*.ddeb && env DPKG_ADMINDIR="$root/var/lib/dpkg" DEB_HOST_ARCH="$arch" \
        cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
    for deb in "$build/"*.deb; do
        echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Architecture); depends: $(dpkg-deb -f "$deb" Depends)"
    done
fi

status=0
echo "== running the $arch suite under $(qemu-$qemu-static --version | head -n 1)"
# The tests that cannot run on a cross build, each with its reason; then the suite, whose
# own summary ends the output, with its time.
(cd "$build" && ctest -L '^skipped_here$' -V 2>/dev/null | sed -n 's/^[0-9]*: SKIPPED /== skipped on this build: /p')
(cd "$build" && ctest --output-on-failure -j "$jobs") || status=$?
exit $status
