#!/bin/sh
# testdb migrate of a data directory with RESULTS stored results (default 1,000,000) against
# its floor: the same rows moved by the sqlite3 tool into psql's COPY, on one cluster of its
# own (tests/pg/cluster.sh), each run into a new database made by "testdb init --server".
# The two alternate, the floor first in odd runs; each run prints both times and the ratio,
# the end the medians.
#
#   bench/migrate.sh TESTDB [RUNS [RESULTS]]
set -eu
testdb=$(realpath "$1")
runs=${2:-3}
rows=${3:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tester-migrate.XXXXXX)
chmod 755 "$work" # the server runs as the user postgres
cluster=$work/pg
trap 'bash "$here/../tests/pg/cluster.sh" stop "$cluster" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash "$here/../tests/pg/cluster.sh" start "$cluster"
"$testdb" init "$work/files" >/dev/null
python3 "$here/../tools/gen-large-data.py" results "$work/files/res.db" --rows "$rows"
fields="Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest"

made=0
fresh() { # a new database with the tables and roles of testdb init
    made=$((made + 1))
    psql -h "$cluster" -U tester_admin -d postgres -qc "create database room$made"
    conn="host=$cluster dbname=room$made user=tester_admin"
    "$testdb" init "$work/room$made" --server "$conn" >/dev/null
}
seconds() { # command...: its wall time in seconds
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}
floor() {
    sqlite3 -csv "$work/files/res.db" "select $fields from res order by rowid" |
        psql "$conn" -qc "copy res ($fields) from stdin csv"
}
migrate() { "$testdb" migrate "$work/files" --server "$conn" >/dev/null; }
check() { # the server holds every row
    n=$(psql "$conn" -tAc "select count(*) from res")
    [ "$n" -eq "$rows" ] || { echo "$1: $n rows on the server, $rows expected" >&2; exit 1; }
}

: >"$work/floor"
: >"$work/migrate"
i=1
while [ "$i" -le "$runs" ]; do
    for what in $( [ $((i % 2)) -eq 1 ] && echo floor migrate || echo migrate floor); do
        fresh
        t=$(seconds "$what")
        check "$what"
        echo "$t" >>"$work/$what"
        eval "t_$what=$t"
    done
    echo "run $i: floor $t_floor s, migrate $t_migrate s, ratio $(echo "$t_migrate $t_floor" | awk '{ printf "%.2f", $1 / $2 }')"
    i=$((i + 1))
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mf=$(median "$work/floor")
mm=$(median "$work/migrate")
echo "$rows results, medians of $runs runs: floor $mf s, migrate $mm s, ratio $(echo "$mm $mf" | awk '{ printf "%.2f", $1 / $2 }')"
