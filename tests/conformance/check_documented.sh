#!/bin/sh
# The contract page describes every required function: each appears as a heading of its
# own, "### `name`".
# usage: check_documented.sh PAGE NAME...
set -eu
page=$1; shift
missing=""
for name in "$@"; do
    grep -q -x -F -- "### \`$name\`" "$page" || missing="$missing $name"
done
if [ -n "$missing" ]; then
    echo "$page has no section for:$missing"
    exit 1
fi
echo "$page describes all $# required functions"
