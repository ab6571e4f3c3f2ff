#!/usr/bin/env bash
# The database benchmark in one command: starts the private cluster, builds
# the benchmark in build-bench/ (optimised), and runs it.
#   bench/db_bench.sh [seconds per round, 3] [rounds, 5]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/db/cluster.sh" start
cmake -S "$ROOT" -B "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DHSVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$ROOT/build-bench" -j "${JOBS:-2}" --target db_char_list_bench
exec "$ROOT/build-bench/bench/db_char_list_bench" "$@"
