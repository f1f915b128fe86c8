#!/bin/sh
# libzezoded exports exactly its five operations, nothing else.
set -eu
lib=$1
expected=$(printf '%s\n' fetch_rsm_tci_portids get_all_route_links get_route get_route_links get_tci_links |
    LC_ALL=C sort)
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | LC_ALL=C sort)
if [ "$expected" != "$actual" ]; then
    echo "exported symbols differ from the five operations:"
    echo "expected:"; printf '%s\n' "$expected"
    echo "actual:"; printf '%s\n' "$actual"
    exit 1
fi
echo "exports: the five operations, nothing else"
