#!/bin/sh
# The library exports exactly the 16 native methods of DIVizira, nothing else.
set -eu
lib=$1
prefix=Java_com_kel_tolvane_fabric_1management_tvrsmp_DIVizira_
expected=$(for m in RSMConfigLocked deleteRsmController enableRsmController getConfigData getLinks__ \
    getLinks__II getRoute getRouteLinks getRsmControllers getTcis initialRsmController \
    installRsmController logMessage replaceRsmController validateUser version; do
    echo "$prefix$m"; done | LC_ALL=C sort)
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | LC_ALL=C sort)
if [ "$expected" != "$actual" ]; then
    echo "exported symbols differ from the 16 native methods:"
    printf '%s\n' "$expected" > /tmp/exports.expected.$$
    printf '%s\n' "$actual" | diff /tmp/exports.expected.$$ - || true
    rm -f /tmp/exports.expected.$$
    exit 1
fi
echo "exports: the 16 native methods, nothing else"
