#!/bin/sh
# A site replaces the stand-ins with its own platform package, as docs/platform.md says,
# inside a private copy of this machine (private_root.sh). There the project's packages
# are installed with dpkg -i, the worked example examples/site-platform is built against
# the installed -dev package alone and packaged, and its package is installed with
# dpkg -i: refused while divizira-demo, which runs only on the stand-ins, depends on them;
# once the demo is removed, it takes the stand-ins' place, libdivizira-jni stays
# configured and links the site's libraries, and the installed kit accepts them.
# usage: check_site_platform.sh PACKAGES_DIR SOURCE_DIR
# Exits 77 (skipped) where no private mount namespace or overlay can be made (not root).
set -eu
packages=$1 src=$2
fail() { echo "check_site_platform: $*" >&2; exit 1; }
ls "$packages"/divizira-standins_*.deb > /dev/null 2>&1 || fail "no packages in $packages"
work=$(mktemp -d "${TMPDIR:-/tmp}/divizira-site.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The steps inside the private root: the packages are in /site/debs, the example in
# /site/example. Its multiarch folder is the machine's own.
cat > "$work/inside.sh" <<'SH'
set -eu
fail() { echo "check_site_platform: $*" >&2; exit 1; }
status() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null || echo "not-installed"; }
cd /site/debs
echo "== the project's packages, demo included"
dpkg -i libdivizira-jni_*.deb libdivizira-java_*.deb divizira-standins_*.deb \
    divizira-platform-dev_*.deb divizira-conformance_*.deb divizira-demo_*.deb > /site/install.log 2>&1 ||
    { cat /site/install.log; fail "the project's packages did not install"; }

echo "== the example built against the installed -dev package"
{ cmake -S /site/example -B /site/build -DCMAKE_INSTALL_PREFIX=/usr &&
  cmake --build /site/build && (cd /site/build && cpack -G DEB); } > /site/build.log 2>&1 ||
    { cat /site/build.log; fail "the site example did not build"; }
site=$(ls /site/build/site-rsm-platform_*.deb)
dpkg-deb -f "$site" Package Version Provides Conflicts Replaces Depends

echo "== dpkg -i of the site package while divizira-demo is installed"
if dpkg -i "$site" > /site/refused.log 2>&1; then
    cat /site/refused.log; fail "dpkg removed the stand-ins that divizira-demo depends on"
fi
grep 'divizira-demo depends on divizira-standins' /site/refused.log ||
    { cat /site/refused.log; fail "the refusal does not name divizira-demo's dependency"; }
[ "$(status divizira-standins)" = "install ok installed" ] || fail "the refused install removed the stand-ins"

echo "== dpkg -i of the site package once divizira-demo is removed"
dpkg -r divizira-demo > /dev/null
dpkg -i "$site" > /site/site.log 2>&1 || { cat /site/site.log; fail "dpkg -i did not install the site package"; }
grep 'remove divizira-standins in favour of site-rsm-platform' /site/site.log
for package in site-rsm-platform divizira-standins libdivizira-jni divizira-platform-dev divizira-conformance; do
    echo "$package: $(status "$package")"
done
[ "$(status site-rsm-platform)" = "install ok installed" ] || fail "the site package is not installed"
case $(status divizira-standins) in
    *" installed") fail "the stand-ins are still installed" ;;
esac
[ ! -e /usr/sbin/vuv_odez_doord ] || fail "the stand-in daemon is still there"
for package in libdivizira-jni divizira-platform-dev; do
    [ "$(status "$package")" = "install ok installed" ] || fail "$package is no longer configured"
done
for library in libtrsmconf.so libzezoded.so; do
    owner=$(dpkg -S "/usr/lib/*/$library" | cut -d: -f1)
    [ "$owner" = site-rsm-platform ] || fail "$library belongs to '$owner', not the site package"
done

echo "== libdivizira.so and the kit find the site's libraries through the linker cache"
jni=$(ls /usr/lib/*/jni/libdivizira.so)
ldd "$jni" | grep 'lib\(trsmconf\|zezoded\)\.so'
site_files=$(dpkg -L site-rsm-platform | grep '/lib\(trsmconf\|zezoded\)\.so$')
# The same file by any of its names (/lib is /usr/lib on a merged-/usr system).
same_file() { [ -n "$1" ] && [ "$(readlink -f "$1")" = "$(readlink -f "$2")" ]; }
for file in $site_files; do
    loaded=$(ldd "$jni" | sed -n "s|^[[:space:]]*$(basename "$file") => \([^ ]*\) .*|\1|p")
    same_file "$loaded" "$file" || fail "libdivizira.so loads '$loaded', not $file"
done
kit_status=0
divizira-conformance --threads 4 > /site/kit.log 2>&1 || kit_status=$?
cat /site/kit.log
[ "$kit_status" = 0 ] || fail "the installed kit exits $kit_status on the site's libraries"
for file in $site_files; do
    checked=$(sed -n "s|^$(basename "$file"): ||p" /site/kit.log)
    same_file "$checked" "$file" || fail "the kit checked '$checked', not $file"
done
SH

mkdir -p "$work/site/debs"
for deb in "$packages"/*.deb; do
    case $deb in *-dbgsym_*) ;; *) cp "$deb" "$work/site/debs/" ;; esac
done
cp -r "$src/examples/site-platform" "$work/site/example"
cp "$work/inside.sh" "$work/site/"

. "$(dirname "$0")/private_root.sh"
if ! private_root_check "$work/mnt" "$work/site"; then
    echo "check_site_platform: skipped"; exit 77
fi
private_root_run "$work/mnt" "$work/site" /site/inside.sh
