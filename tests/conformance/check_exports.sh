#!/bin/sh
# A stand-in exports exactly the required functions of its library, nothing else.
# usage: check_exports.sh LIBRARY NAME...
set -eu
lib=$1; shift
expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | LC_ALL=C sort)
if [ "$expected" != "$actual" ]; then
    echo "$lib: its exported symbols differ from the required ones (platform_symbols.h)"
    echo "required:"; printf '%s\n' "$expected"
    echo "exported:"; printf '%s\n' "$actual"
    exit 1
fi
echo "$lib exports exactly the $# required functions"
