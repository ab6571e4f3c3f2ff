#!/usr/bin/env bash
# Floods a freshly started CharacterServer (working directory run/flood/, the
# private cluster) with silent and garbage connections and prints whether it
# closed them all and whether its memory came back down.
#
#   bench/flood.sh [connections per kind=2000] [waves=2]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/run/flood"
DB_DIR="$ROOT/run/db"

cmake -S "$ROOT" -B "$ROOT/build" >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-$(nproc)}" --target CharacterServer dbpwcrypt flood_bench >/dev/null
"$ROOT/scripts/db/cluster.sh" start >/dev/null
rm -rf "$WORK"
"$ROOT/run-template/install.sh" "$WORK" "$ROOT/build/tools/dbpwcrypt/dbpwcrypt" "$DB_DIR/password"
cp "$DB_DIR"/{global,ipinfo,characterlog,character}.dsn "$WORK/"

# Its own lock folder, so a server started by the run command does not refuse it.
mkdir -p "$WORK/tmp"
(cd "$WORK" && HSVR_TEST_LOCK_DIR="$WORK/tmp" exec "$ROOT/build/src/shell/CharacterServer" </dev/null >"$WORK/server.out" 2>&1) &
SERVER=$!
trap 'kill -TERM $SERVER 2>/dev/null; wait $SERVER 2>/dev/null || true' EXIT

port=""
for _ in $(seq 1 300); do
  port="$(grep -ho '\[USER\] listen [0-9.]*:[0-9]*' "$WORK"/logs/CriticalErrorHSVR*.txt 2>/dev/null | tail -1 | sed 's/.*://')" || true
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || { echo "flood: the server did not start listening"; cat "$WORK/server.out"; exit 1; }
sleep 1
"$ROOT/build/bench/flood_bench" "$SERVER" "$port" "${1:-2000}" "${2:-2}"
