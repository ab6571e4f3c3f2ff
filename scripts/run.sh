#!/usr/bin/env bash
# Runs the character server in the foreground on the project's private
# database cluster. Ctrl-C (or SIGTERM) stops it cleanly.
#
#   scripts/run.sh
#
# The working directory is run/server/ (HSVR_RUN_DIR overrides it). It is
# filled from run-template/ on the first run, and again whenever the cluster's
# password changed; edit the files there to configure the server. Logs go to
# run/server/logs/. A myip.ini there pins this server's address to 127.0.0.1,
# the address of its row in the seeded server list.
#
# Unless HSVR_ACCOUNT_SIM=0, the account-server simulator runs beside it where
# the seeded server list puts the account server (127.0.0.1:7001), admitting
# the seeded accounts 2000001 and 2000002.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="${HSVR_RUN_DIR:-$ROOT/run/server}"
DB_DIR="${HSVR_DB_DIR:-$ROOT/run/db}"

"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-$(nproc)}" --target CharacterServer dbpwcrypt account_server_sim game_client_sim

"$ROOT/scripts/db/cluster.sh" start

if [[ ! -f "$WORK/character.config.txt" || "$DB_DIR/password" -nt "$WORK/character.config.txt" ]]; then
  echo "run: preparing $WORK from run-template/"
  "$ROOT/run-template/install.sh" "$WORK" "$ROOT/build/tools/dbpwcrypt/dbpwcrypt" "$DB_DIR/password"
fi
# The data sources follow the cluster (its port may change between runs).
cp "$DB_DIR"/{global,ipinfo,characterlog,character}.dsn "$WORK/"

if [[ ! -f "$WORK/myip.ini" ]]; then
  printf '[ip]\npublic=127.0.0.1\nprivate=127.0.0.1\n' >"$WORK/myip.ini"
fi

SIM=""
if [[ "${HSVR_ACCOUNT_SIM:-1}" != 0 ]]; then
  "$ROOT/build/tools/peersim/account_server_sim" 127.0.0.1 "${HSVR_ACCOUNT_SIM_PORT:-7001}" \
    2000001 2000002 >"$WORK/account_server_sim.log" 2>&1 &
  SIM=$!
  trap 'kill -TERM $SIM 2>/dev/null || true; wait $SIM 2>/dev/null || true' EXIT
  echo "run: account-server simulator on 127.0.0.1:${HSVR_ACCOUNT_SIM_PORT:-7001} (log $WORK/account_server_sim.log)"
fi

cd "$WORK"
echo "run: CharacterServer in $WORK (logs in $WORK/logs; Ctrl-C stops it)"
echo "run: log a simulated client in from another terminal with"
echo "     $ROOT/build/tools/peersim/game_client_sim 127.0.0.1 7002 2000001 2000002"
status=0
"$ROOT/build/src/shell/CharacterServer" || status=$?
exit $status
