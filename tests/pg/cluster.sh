#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server tests and trials.
#   cluster.sh start DIR   makes a new cluster in DIR/data and starts it
#   cluster.sh stop DIR    stops it and removes DIR
# The server listens only on the Unix socket DIR/.s.PGSQL.5432: no TCP port. The superuser
# "tester_admin" connects without a password; every other role needs its password, so the
# tests go through the same password route (~/.pgpass, PGPASSFILE) as a real room. Run as
# root, the server runs as the user postgres, which must be able to reach DIR.
# TESTER_PG_MAX_CONNECTIONS (default 40) lets a load bench hold a school's connections.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2

bin=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
fail() {
    echo "PostgreSQL test cluster: $*" >&2
    exit 1
}

# Runs a server program as the cluster's owner.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    if [ -f "$dir/data/postmaster.pid" ] && [ -n "$bin" ]; then
        as_owner "$bin/pg_ctl" stop -D "$dir/data" -m immediate -w -t 30 >/dev/null 2>&1 || true
    fi
}

start() {
    [ -n "$bin" ] || fail "PostgreSQL 15 is not installed (/usr/lib/postgresql/15/bin); scripts/install-deps installs it"
    # A run that was interrupted before its cleanup leaves a server behind.
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # The socket's path must fit in sun_path (107 bytes).
    local socket="$dir/.s.PGSQL.5432"
    [ ${#socket} -le 107 ] || fail "socket path too long (${#socket} > 107 bytes): $socket"
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || fail "running as root, but there is no user postgres to run the server"
        chown postgres: "$dir"
        runuser -u postgres -- test -x "$dir" -a -w "$dir" \
            || fail "the user postgres cannot reach $dir: every directory above it must be searchable by others"
    fi
    chmod 700 "$dir"

    as_owner "$bin/initdb" -D "$dir/data" -U tester_admin \
        --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || fail "initdb failed: $(tail -n 5 "$dir/initdb.log")"
    cat >"$dir/data/pg_hba.conf" <<'EOF'
local all tester_admin trust
local all all scram-sha-256
EOF
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
max_connections = ${TESTER_PG_MAX_CONNECTIONS:-40}
shared_buffers = 32MB
EOF
    as_owner "$bin/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -t 60 >/dev/null 2>&1 \
        || fail "the server did not start: $(tail -n 5 "$dir/server.log" 2>/dev/null)"
    as_owner "$bin/pg_isready" -h "$dir" -q || fail "the server does not answer on $dir"
}

stop() {
    stop_server
    rm -rf "$dir"
    [ ! -e "$dir" ] || fail "could not remove $dir"
}

case "$action" in
start) start ;;
stop) stop ;;
*) usage ;;
esac
