#!/bin/sh
# testdb migrate of a data directory with RESULTS stored results (default 1,000,000) against
# its floor: the same rows moved by the sqlite3 tool into psql's COPY, on one cluster of its
# own (tests/pg/cluster.sh), each run into a new database made by "testdb init --server".
# The two alternate, the floor first in odd runs; each run prints both times and the ratio,
# the end the medians. With SITTINGS (default 0) the data directory also keeps that many
# finished sittings of ten answers each, which both move too (the floor copies their answers'
# keys as they are; migrate gives each the key of its answer on the server).
#
#   bench/migrate.sh TESTDB [RUNS [RESULTS [SITTINGS]]]
set -eu
testdb=$(realpath "$1")
runs=${2:-3}
rows=${3:-1000000}
sittings=${4:-0}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tester-migrate.XXXXXX)
chmod 755 "$work" # the server runs as the user postgres
cluster=$work/pg
trap 'bash "$here/../tests/pg/cluster.sh" stop "$cluster" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash "$here/../tests/pg/cluster.sh" start "$cluster"
"$testdb" init "$work/files" >/dev/null
python3 "$here/../tools/gen-large-data.py" results "$work/files/res.db" --rows "$rows"
fields="Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest"
# 3,000 answers for the sittings to choose from, and the sittings: a time-out in every tenth
# answer.
[ "$sittings" -eq 0 ] || sqlite3 "$work/files/otvet.db" "with recursive k(n) as (select 1 union all select n + 1 from k
    where n < 3000) insert into otvet select (n + 2) / 3, 'answer ' || n from k"
[ "$sittings" -eq 0 ] || sqlite3 "$work/files/sitting.db" "with recursive k(n) as (select 1 union all select n + 1 from k
    where n < $sittings) insert into sitting select printf('%08x-0000-4000-8000-%012x', n, n),
    'Ученик ' || n, 'Анна', 'Физика', 'Оптика', 'Линзы', 1, 'pc', 10, '', 20, 0, 0,
    '2024-05-06T09:15:30.123Z', '2024-05-06T09:25:30.123Z', 'finished',
    '2024-05-06T09:25:30.123Z', '4', 1 from k;
    with recursive p(n) as (select 1 union all select n + 1 from p where n < 10)
    insert into sitting_answer select uuid, p.n, p.n, case when p.n = 10 then null else
    (s.rowid * 7 + p.n) % 3000 + 1 end, case when p.n = 10 then null else 1 end, p.n % 2,
    '2024-05-06T09:16:30.456Z' from sitting s, p"
sittingfields="uuid, surname, firstname, subject, topic, testname, testid, host, questions, plan, question_seconds, test_minutes, extra_minutes, started, seen, state, finished, grade, in_res"
answerfields="sitting, position, question, answer, typed, correct, at"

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
    sqlite3 -csv "$work/files/sitting.db" "select $sittingfields from sitting order by rowid" |
        psql "$conn" -qc "copy sitting ($sittingfields) from stdin csv"
    sqlite3 -csv "$work/files/sitting.db" "select $answerfields from sitting_answer order by rowid" |
        psql "$conn" -qc "copy sitting_answer ($answerfields) from stdin csv"
}
migrate() { "$testdb" migrate "$work/files" --server "$conn" >/dev/null; }
check() { # the server holds every row
    n=$(psql "$conn" -tAc "select count(*) from res")
    [ "$n" -eq "$rows" ] || { echo "$1: $n rows on the server, $rows expected" >&2; exit 1; }
    n=$(psql "$conn" -tAc "select count(*) from sitting_answer")
    [ "$n" -eq $((sittings * 10)) ] || { echo "$1: $n answers on the server" >&2; exit 1; }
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
echo "$rows results and $sittings sittings, medians of $runs runs: floor $mf s, migrate $mm s, ratio $(echo "$mm $mf" | awk '{ printf "%.2f", $1 / $2 }')"
