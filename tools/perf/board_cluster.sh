#!/bin/bash
# Boards side by side behind HAProxy, on a PostgreSQL primary with a
# streaming replica the pages are read from (tests/board/cluster_lib.sh):
# docs/board.md's figures for more than one machine.
#
#   tools/perf/board_cluster.sh [BUILD_DIR] [GAMES] [SECONDS] [VERIFIERS]
#                                (default build, 400, 5, 4 a board)
#
# For one board and then two, each with VERIFIERS verifiers (a machine of
# that many cores), a fresh cluster is sent GAMES true games by eight
# clients through HAProxy (board_load.cpp), then read for SECONDS seconds
# by wrk through HAProxy: GET /api/v1/board. Everything runs on this
# machine, bounded in count and time, on 127.0.0.1 and Unix sockets only.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
games=${2:-400}
seconds=${3:-5}
verifiers=${4:-4}
command -v wrk >/dev/null || { echo "board_cluster.sh: wrk is not installed (apt-get install wrk)" >&2; exit 1; }
cmake --build "$build" --target pikotama-board board_load >/dev/null
. "$root/tests/board/cluster_lib.sh"
trap '[ -z "${work:-}" ] || cluster_cleanup' EXIT

reads() {
    wrk -t2 -c32 -d"${seconds}s" --latency "http://127.0.0.1:$haport$1" |
        awk '/Requests\/sec/ {r=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2} /Non-2xx/ {bad=$NF}
             END {printf "%.0f reads/s, p50 %s, p99 %s%s\n", r, p50, p99, bad ? ", non-2xx " bad : ""}'
}

echo "cores: $(nproc), verifiers a board: $verifiers, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for boards in 1 2; do
    cluster_init "$(mktemp -d /tmp/board-cluster-perf.XXXXXX)" "$build/bin/pikotama-board" "$build/bin"
    cluster_postgres
    names=()
    for i in $(seq "$boards"); do
        cluster_board "b$i" --verifiers "$verifiers" --queue 64
        names+=("b$i")
    done
    cluster_haproxy "${names[@]}"
    echo "== $boards board(s) through HAProxy"
    echo "submit:            $("$build/bin/board_load" "$haport" "$games" 8 "$build/bin")"
    echo "frames a game:     $(primary_sql "SELECT round(avg(frames)) FROM games") on average"
    echo "GET /api/v1/board: $(reads /api/v1/board)"
    cluster_cleanup
done
trap - EXIT
