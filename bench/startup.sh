#!/usr/bin/env bash
# Start-up time of `tester` against the minimal Qt main window (bench/minimalwindow.cpp: a
# QMainWindow with a menu and a status bar), each from its fork to the map of its window on
# an X server (Xvfb) inside a D-Bus session, as on a desktop. The programs take turns run by
# run (bench/startuptime.cpp), so all figures come from one run; it prints each median and
# its ratio to the minimal window's. `tester` starts on the demo catalogue with 10 and with
# 1,000,000 stored results, on SQLite files and on a server (a cluster of its own,
# tests/pg/cluster.sh; the data directory's server.conf names it). With a second build directory, that build's `tester` takes its
# turns in the same run too (before and after a change). Needs xvfb, dbus and sqlite3
# (scripts/install-deps).
#   bench/startup.sh BUILD_DIR [RUNS [OTHER_BUILD_DIR]]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-21}
other=${3:+$(cd "$3" && pwd)}
top=$(cd "$(dirname "$0")/.." && pwd)
for program in "$build/bench/startuptime" "$build/bench/minimalwindow" "$build/tester" \
    "$build/tools/testdb"; do
    [ -x "$program" ] || { echo "missing $program: build the project first"; exit 2; }
done

work=$(mktemp -d /tmp/tester-startup.XXXXXX)
chmod 755 "$work" # the server runs as the user postgres
cluster=$work/pg
trap 'bash "$top/tests/pg/cluster.sh" stop "$cluster" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash "$top/tests/pg/cluster.sh" start "$cluster"

# A data directory of the demo catalogue with the given number of stored results.
make_data() { # dir rows
    mkdir -p "$1"
    "$build/tools/testdb" init "$1/data" >/dev/null
    "$build/tools/testdb" import "$1/data" "$top/demo/catalogue" >/dev/null
    printf '0\r\n15\r\n0\r\n45\r\n1\r\n' > "$1/data/option.txt"
    sqlite3 "$1/data/res.db" "with recursive k(i) as (select 1 union all select i + 1 from k
        where i < $2) insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest)
        select 'Фамилия ' || i, 'Имя', '4', 'Математика', 'Алгебра', 'Уравнения', '2024-05-17'
        from k"
}
# The same on a database of its own on the cluster.
make_server_data() { # dir rows
    local name
    name=$(basename "$1")
    mkdir -p "$1"
    psql -h "$cluster" -U tester_admin -d postgres -qc "create database $name"
    "$build/tools/testdb" init "$1/data" --server "host=$cluster dbname=$name user=tester_admin" \
        >/dev/null
    "$build/tools/testdb" import "$1/data" "$top/demo/catalogue" >/dev/null
    printf '0\r\n15\r\n0\r\n45\r\n1\r\n' > "$1/data/option.txt"
    psql -h "$cluster" -U tester_admin -d "$name" -qc "insert into res (Sirname, Name, Mark,
        Predmet, Tema, Nazvanie, DateTest) select 'Фамилия ' || i, 'Имя', '4', 'Математика',
        'Алгебра', 'Уравнения', '2024-05-17' from generate_series(1, $2) as i" -c "vacuum analyze res"
}
make_data "$work/ten" 10
make_data "$work/million" 1000000
make_server_data "$work/serverten" 10
make_server_data "$work/servermillion" 1000000

programs=(minimal "$work/ten" "$build/bench/minimalwindow"
    tester-10 "$work/ten" "$build/tester"
    tester-1000000 "$work/million" "$build/tester"
    server-10 "$work/serverten" "$build/tester"
    server-1000000 "$work/servermillion" "$build/tester")
if [ -n "$other" ]; then
    programs+=(other-10 "$work/ten" "$other/tester" other-1000000 "$work/million" "$other/tester"
        other-srv-1000000 "$work/servermillion" "$other/tester")
fi

unset QT_QPA_PLATFORM
echo "start-up to the window's map, $runs runs each, alternated ($(nproc) cores)"
# (dbus-daemon's complaint that it may not raise its file limit is of no concern here)
dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/bench/startuptime" "$runs" "${programs[@]}" \
    2> >(grep -v "Failed to set fd limit" >&2)
