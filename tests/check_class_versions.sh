#!/bin/sh
# Every class in the given jars has the class-file version of Java 17 (major 61), so that
# jars built by a newer JDK still load on the oldest supported JVM.
# usage: check_class_versions.sh JAR_TOOL JAR...
set -eu
jar_tool=$1; shift
work=$(mktemp -d "${TMPDIR:-/tmp}/divizira-classes.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for jar in "$@"; do
    dir=$work/$(basename "$jar")
    mkdir -p "$dir"
    (cd "$dir" && "$jar_tool" xf "$jar")
    count=0
    for class in $(find "$dir" -name '*.class'); do
        major=$(od -An -j6 -N2 -tu1 "$class" | awk '{print $1 * 256 + $2}')
        count=$((count + 1))
        if [ "$major" -ne 61 ]; then
            echo "${class#$dir/} in $(basename "$jar"): class version $major, not 61 (Java 17)"
            status=1
        fi
    done
    [ "$count" -gt 0 ] || { echo "no classes in $jar"; status=1; }
    echo "$(basename "$jar"): $count classes checked"
done
exit $status
