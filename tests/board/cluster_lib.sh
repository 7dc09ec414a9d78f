# Sourced: boards behind HAProxy on a PostgreSQL primary with a streaming
# replica of its own, all on this machine: the clusters on Unix sockets in
# $work only, the boards and HAProxy on 127.0.0.1. The tests' cluster and
# tools/perf/board_cluster.sh build theirs with these. As root, PostgreSQL
# runs as the postgres user, HAProxy as root (it binds no privileged port).
#
#   cluster_init WORK_DIR BOARD_EXE GAME_DIR   then cluster_postgres, cluster_board NAME [OPTION...],
#   cluster_haproxy NAME..., and cluster_cleanup (trap it on EXIT).
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Waits for COMMAND (a function that asks again each time) to succeed, a tenth of a second at a time, at most SECONDS.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "cluster: gave up after ${seconds}s waiting for: $*" >&2
    return 1
}

cluster_init() {
    [ -x "$pg_bin/initdb" ] || { echo "cluster: no PostgreSQL server installed (postgresql-15)" >&2; return 1; }
    command -v haproxy >/dev/null || { echo "cluster: haproxy is not installed" >&2; return 1; }
    work=$1 board_exe=$2 game_dir=$3
    mkdir -p "$work"
    chmod 755 "$work"
    declare -gA board_port board_pid
    haproxy_pidfile=$work/haproxy.pid
}

# The primary in $work/primary (socket $work/primary.sock), its replica made
# by pg_basebackup in $work/replica (socket $work/replica.sock), streaming.
cluster_postgres() {
    local pg
    for pg in primary.sock replica.sock; do mkdir -p "$work/$pg"; done
    [ "$(id -u)" -ne 0 ] || chown postgres: "$work/primary.sock" "$work/replica.sock"
    mkdir -p "$work/pg" && { [ "$(id -u)" -ne 0 ] || chown postgres: "$work/pg"; }
    as_postgres "$pg_bin/initdb" -D "$work/pg/primary" -A trust -U postgres --no-sync >"$work/pg/initdb.log" 2>&1
    as_postgres "$pg_bin/pg_ctl" -D "$work/pg/primary" -l "$work/pg/primary.log" -w \
        -o "-k $work/primary.sock -h '' -c max_connections=200" start >/dev/null
    as_postgres "$pg_bin/pg_basebackup" -h "$work/primary.sock" -U postgres -D "$work/pg/replica" -R -X stream
    as_postgres "$pg_bin/pg_ctl" -D "$work/pg/replica" -l "$work/pg/replica.log" -w \
        -o "-k $work/replica.sock -h '' -c max_connections=200" start >/dev/null
    primary_url="postgresql:///postgres?host=$work/primary.sock&user=postgres"
    replica_url="postgresql:///postgres?host=$work/replica.sock&user=postgres"
    wait_for 30 streaming
}
# The primary has its replica's replication connection.
streaming() { test "$(primary_sql "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'")" = 1; }
primary_sql() { as_postgres "$pg_bin/psql" -h "$work/primary.sock" -U postgres -tAXq -c "$1" postgres; }
replica_sql() { as_postgres "$pg_bin/psql" -h "$work/replica.sock" -U postgres -tAXq -c "$1" postgres; }

# A board writing to the primary and reading its pages from the replica;
# sets board_port[NAME] from the line it prints once its port is open.
cluster_board() {
    local name=$1
    shift
    "$board_exe" --database "$primary_url" --read-database "$replica_url" --port 0 --game-dir "$game_dir" \
        --trusted-proxy 127.0.0.1 --rate 1000000 --burst 1000000 --frames-per-minute 1000000000000 "$@" \
        >"$work/$name.out" 2>"$work/$name.log" &
    board_pid[$name]=$!
    wait_for 30 grep -q "listening on" "$work/$name.out"
    local line
    line=$(head -1 "$work/$name.out")
    line=${line##*:}
    board_port[$name]=${line%/}
}

# HAProxy in front of the boards NAME...: their readiness asked every
# 200 ms; a connection refused is tried again on another board. Sets $haport.
cluster_haproxy() {
    haport=$(free_port)
    {
        printf 'global\n  maxconn 4000\n'
        printf 'defaults\n  mode http\n  timeout connect 1s\n  timeout client 60s\n  timeout server 60s\n'
        printf '  retries 3\n  option redispatch\n'
        printf 'frontend board\n  bind 127.0.0.1:%s\n  default_backend boards\n' "$haport"
        printf 'backend boards\n  balance roundrobin\n  option httpchk GET /readyz\n  option forwardfor\n'
        local name
        for name in "$@"; do
            printf '  server %s 127.0.0.1:%s check inter 200ms fall 2 rise 2\n' "$name" "${board_port[$name]}"
        done
    } >"$work/haproxy.cfg"
    haproxy -q -f "$work/haproxy.cfg" -D -p "$haproxy_pidfile"
    wait_for 30 curl -fsS "http://127.0.0.1:$haport/readyz"
}

cluster_stop_boards() {
    [ -f "$haproxy_pidfile" ] && { kill "$(cat "$haproxy_pidfile")" 2>/dev/null || true; rm -f "$haproxy_pidfile"; }
    local name
    for name in "${!board_pid[@]}"; do
        kill "${board_pid[$name]}" 2>/dev/null || true
        wait "${board_pid[$name]}" 2>/dev/null || true
        unset "board_pid[$name]"
    done
}

cluster_cleanup() {
    cluster_stop_boards
    local pg
    for pg in replica primary; do
        [ -f "$work/pg/$pg/postmaster.pid" ] && as_postgres "$pg_bin/pg_ctl" -D "$work/pg/$pg" -m immediate -w stop >/dev/null 2>&1
    done
    rm -rf "$work"
}
