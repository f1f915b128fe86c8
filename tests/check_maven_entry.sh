#!/bin/sh
# The Maven entry of libdivizira-java, as a Java developer uses it: in a private copy of
# this machine (private_root.sh) the packages are installed with dpkg -i, and Debian's
# maven builds tests/maven, a project that names com.kel.tolvane.fabric_management:divizira,
# offline against /usr/share/maven-repo alone, once with the release's version and once
# with the `debian` alias; the built class then runs on the installed jar and library.
# usage: check_maven_entry.sh PACKAGES_DIR SOURCE_DIR
# Exits 77 (skipped) without mvn (Debian's maven and its compiler and resources plugins,
# which scripts/setup-debian.sh installs) or a private copy of the machine. It compiles
# only: later phases need plugins (surefire, jar) that add nothing to the resolution.
set -eu
packages=$1 src=$2
fail() { echo "check_maven_entry: $*" >&2; exit 1; }
command -v mvn > /dev/null || { echo "check_maven_entry: no mvn (Debian package maven): skipped"; exit 77; }
ls "$packages"/libdivizira-java_*.deb > /dev/null 2>&1 || fail "no packages in $packages"
work=$(mktemp -d "${TMPDIR:-/tmp}/divizira-maven.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/site/debs"
for package in libdivizira-jni libdivizira-java divizira-standins; do
    cp "$packages/${package}_"*.deb "$work/site/debs/"
done
cp -r "$src/tests/maven" "$work/site/project"
cp "$src/tests/jvm_faults.sh" "$work/site/"
version=$(dpkg-deb -f "$packages"/libdivizira-java_*.deb Version | sed 's/-[^-]*$//')

cat > "$work/site/inside.sh" <<SH
set -eu
fail() { echo "check_maven_entry: \$*" >&2; exit 1; }
. /site/jvm_faults.sh
dpkg -i /site/debs/*.deb > /site/install.log 2>&1 || { cat /site/install.log; fail "the packages did not install"; }
for alias in $version debian; do
    echo "== mvn -o compile, divizira \$alias"
    rm -rf /site/project/target
    (cd /site/project && mvn -o -B -q -Dmaven.repo.local=/usr/share/maven-repo -Ddivizira.version=\$alias compile) \\
        > /site/mvn.log 2>&1 || { cat /site/mvn.log; fail "maven did not build against divizira \$alias offline"; }
    java -Xcheck:jni --enable-native-access=ALL-UNNAMED \\
        -cp /site/project/target/classes:/usr/share/java/divizira.jar example.site.Version \\
        > /site/run.out 2> /site/run.err || { cat /site/run.out /site/run.err; fail "the built class did not run"; }
    cat /site/run.out
    [ "\$(cat /site/run.out)" = "version $version" ] || fail "the built class printed no version"
    ! grep -E "\$JVM_FAULTS" /site/run.err || fail "the JVM reported a fault or a warning (above)"
done
SH

. "$(dirname "$0")/private_root.sh"
if ! private_root_check "$work/mnt" "$work/site"; then
    echo "check_maven_entry: skipped"; exit 77
fi
private_root_run "$work/mnt" "$work/site" /site/inside.sh
