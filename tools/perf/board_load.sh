#!/bin/bash
# The board under load, on the loopback only: docs/board.md's table.
#
#   tools/perf/board_load.sh [BUILD_DIR] [GAMES] [SECONDS] [VERIFIERS] [TOP_CACHE_MS]
#                                         (default build, 120, 5, one per core, 1000)
#
# For SQLite and then for a throwaway PostgreSQL (started here as the tests
# start theirs, stopped at the end), a fresh pikotama-board is sent GAMES
# true games by four clients (board_load.cpp), then read for SECONDS seconds
# by wrk: GET /api/v1/board (a page of 100) and GET /board (the page). Every
# run is bounded in count and time; nothing listens beyond 127.0.0.1.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
games=${2:-120}
seconds=${3:-5}
verifiers=${4:-$(nproc)}
top_cache_ms=${5:-1000}
command -v wrk >/dev/null || { echo "board_load.sh: wrk is not installed (apt-get install wrk)" >&2; exit 1; }
cmake --build "$build" --target pikotama-board board_load >/dev/null
work=$(mktemp -d /tmp/board-load.XXXXXX)
chmod 755 "$work"
server=
cleanup() {
    [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
    bash "$root/tests/board/postgres_fixture.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the board on DATABASE and sets $port from its first line.
start() {
    coproc BOARD { exec "$build/bin/pikotama-board" --database "$1" --port 0 --rate 1000000 --burst 1000000 --frames-per-minute 1000000000000 \
        --verifiers "$verifiers" --top-cache-ms "$top_cache_ms" --queue 64 --game-dir "$build/bin" 2>"$work/server.log"; }
    server=$BOARD_PID
    read -r line <&"${BOARD[0]}"
    port=${line##*:}
    port=${port%/}
}
stop() {
    kill -TERM "$server"
    wait "$server" || true
    server=
}
# "Requests/sec", and the 50% and 99% lines of wrk --latency, as one line.
reads() {
    wrk -t2 -c16 -d"${seconds}s" --latency "http://127.0.0.1:$port$1" |
        awk '/Requests\/sec/ {r=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2} /Non-2xx/ {bad=$NF}
             END {printf "%.0f reads/s, p50 %s, p99 %s%s\n", r, p50, p99, bad ? ", non-2xx " bad : ""}'
}

bash "$root/tests/board/postgres_fixture.sh" start "$work/pg" >/dev/null
echo "cores: $(nproc), verifiers: $verifiers, top cache: $top_cache_ms ms, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for db in sqlite "postgresql:///postgres?host=$work/pg&user=postgres"; do
    [ "$db" = sqlite ] && db="sqlite:$work/board.db"
    start "$db"
    echo "== ${db%%:*}"
    echo "submit:          $("$build/bin/board_load" "$port" "$games" 4 "$build/bin")"
    echo "GET /api/v1/board: $(reads /api/v1/board)"
    echo "GET /board:        $(reads /board)"
    stop
done
