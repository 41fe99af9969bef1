#!/bin/sh
# Peak memory of "testdb import" of 100,000 questions (1,000 tests of 100), read from
# /usr/bin/time -v as the maximum resident set size.
#
#   bench/import-memory.sh TESTDB [BASELINE_TESTDB] [RUNS]
#
# With a baseline executable the two are run alternately, RUNS times each (default 3), on
# the same generated tree, each import into a new data directory.
set -eu
testdb=$1
baseline=${2:-}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/../tools/gen-large-data.py" tree "$work/source" --questions 100000

measure() { # label executable run
    rm -rf "$work/data"
    "$2" init "$work/data" >/dev/null
    /usr/bin/time -v -o "$work/time" "$2" import "$work/data" "$work/source" >/dev/null
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    echo "$1 run $3: $kb kB ($(( kb / 1024 )) MiB)"
}

i=1
while [ "$i" -le "$runs" ]; do
    measure testdb "$testdb" "$i"
    [ -n "$baseline" ] && measure baseline "$baseline" "$i"
    i=$((i + 1))
done
