#!/bin/bash
# Two boards behind HAProxy on one PostgreSQL primary with a streaming
# replica (cluster_lib.sh): games sent through HAProxy while one board is
# killed -9 are all kept when acknowledged, the rest go to the other board,
# the board's pages come from the replica, and its lag is a metric.
#
#   cluster_test.sh BOARD_EXE BOARD_LOAD GAME_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cluster_lib.sh"
board_exe=$1 board_load=$2 game_dir=$3
# Without HAProxy or a PostgreSQL server there is no cluster to make: skipped (77).
cluster_init "/tmp/board-cluster.$$" "$board_exe" "$game_dir" || exit 77
trap cluster_cleanup EXIT
fail() {
    echo "cluster_test: $*" >&2
    tail -n 5 "$work"/*.log >&2 || true
    exit 1
}

cluster_postgres
cluster_board one --verifiers 2 --queue 64 --top-cache-ms 0
cluster_board two --verifiers 2 --queue 64 --top-cache-ms 0
cluster_haproxy one two

# Four clients send 60 games through HAProxy; once ten are kept, board one
# dies without a word.
games=60 clients=4
"$board_load" "$haport" "$games" "$clients" "$game_dir" "$work/acked" >"$work/load.out" &
load=$!
ten_kept() { [ -f "$work/acked" ] && [ "$(wc -l <"$work/acked")" -ge 10 ]; }
wait_for 90 ten_kept || fail "no games kept before the kill"
kill -9 "${board_pid[one]}"
wait "${board_pid[one]}" 2>/dev/null || true
unset "board_pid[one]"
wait "$load" || fail "board_load failed"
echo "cluster_test: $(cat "$work/load.out")"

# What was acknowledged is on the primary, every game of it.
acked=$(wc -l <"$work/acked")
ids=$(paste -sd, "$work/acked")
kept=$(primary_sql "SELECT count(*) FROM games WHERE id IN ($ids)")
[ "$kept" = "$acked" ] || fail "$acked games acknowledged, $kept of them on the primary"
# Only a request under way on board one when it died may be unanswered:
# one a client at most; the rest went to board two.
[ "$acked" -ge $((games - clients)) ] || fail "only $acked of $games games kept: the rest did not go to board two"

# The board's pages are the replica's: it has every game once it caught up.
on_replica() { test "$(replica_sql "SELECT count(*) FROM games WHERE id IN ($ids)")" = "$acked"; }
wait_for 30 on_replica || fail "the replica did not catch up"
count_shown() {
    curl -fsS "http://127.0.0.1:$haport/api/v1/board?per_page=100" | python3 -c \
        'import json, sys; print(len(json.load(sys.stdin)["games"]))'
}
shown=$(count_shown)
[ "$shown" -ge "$acked" ] || fail "the board shows $shown games, $acked were kept"
metrics=$(curl -fsS "http://127.0.0.1:${board_port[two]}/metrics")
grep -q '^pikotama_board_replica_lag_seconds [0-9.e+-]*$' <<<"$metrics" || fail "no replica lag in /metrics"
grep -q '^pikotama_board_games_total{outcome="accepted"} ' <<<"$metrics" || fail "no accepted games in /metrics"
# Reads of the board come from the replica and nowhere else: with the
# replica stopped, board two's page fails while its readiness (the
# primary's) holds.
as_postgres "$pg_bin/pg_ctl" -D "$work/pg/replica" -m immediate -w stop >/dev/null
status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:${board_port[two]}/api/v1/board")
[ "$status" = 503 ] || fail "the board answered $status with its replica gone: it does not read from it"
curl -fsS "http://127.0.0.1:${board_port[two]}/readyz" >/dev/null || fail "readiness is the primary's, not the replica's"
echo "cluster_test: $acked of $games games kept through a board's kill -9, all on the primary and the replica"
