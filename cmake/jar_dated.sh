#!/bin/sh
# Runs jar as add_jar calls it (-cf or -cfm, then the jar, the manifest and the entries),
# with every entry dated DATE, so that the archive does not change with the time of the
# build or the files' modification times.
# usage: jar_dated.sh JAR_TOOL DATE -cf|-cfm JAR [MANIFEST] ENTRY...
set -eu
tool=$1 date=$2 options=$3 jar=$4
shift 4
case $options in
    -cf) exec "$tool" --create --date="$date" --file "$jar" "$@" ;;
    -cfm) manifest=$1; shift
          exec "$tool" --create --date="$date" --file "$jar" --manifest "$manifest" "$@" ;;
    *) echo "jar_dated.sh: options $options are not those of add_jar" >&2; exit 2 ;;
esac
