#!/bin/sh
# Installs the build into a temporary prefix and runs the demonstration against the
# installed copy, as an application would: java.library.path=PREFIX/lib and the jars
# from PREFIX/share/java.
# usage: check_install.sh BUILD_DIR JAVA
set -eu
build=$1 java=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/divizira-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"

libdir=$(ls -d "$prefix"/lib* | head -n 1)
for f in "$libdir/libdivizira.so" "$libdir/libtrsmconf.so" "$libdir/libzezoded.so" \
         "$prefix/share/java/divizira.jar" "$prefix/share/java/divizira-demo.jar" \
         "$prefix/share/divizira/fabric.sample"; do
    [ -e "$f" ] || { echo "not installed: $f"; cat "$prefix/install.log"; exit 1; }
done
[ -n "$(find "$prefix" -name vuv_odez_doord -type f)" ] || { echo "the door daemon is not installed"; exit 1; }

mkdir "$prefix/store"
status=0
out=$(TRSMCONF_DIR="$prefix/store" ZEZODED_FABRIC="$prefix/share/divizira/fabric.sample" \
    "$java" -Xcheck:jni -Djava.library.path="$libdir" \
    -cp "$prefix/share/java/divizira.jar:$prefix/share/java/divizira-demo.jar" DiviziraDemo 2> "$prefix/stderr") ||
    status=$?
echo "$out"
if [ $status -ne 0 ] || ! printf '%s\n' "$out" | grep -q '^libdivizira version 0.1$'; then
    echo "the demonstration failed against the installed copy"; cat "$prefix/stderr"; exit 1
fi
if grep -E -q 'WARNING in native method|JNI local refs|FATAL ERROR' "$prefix/stderr"; then
    cat "$prefix/stderr"; exit 1
fi
echo "installed copy works"
