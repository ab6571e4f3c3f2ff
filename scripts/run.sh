#!/usr/bin/env bash
# Runs the character server in the foreground on the project's private
# database cluster. Ctrl-C (or SIGTERM) stops it cleanly.
#
#   scripts/run.sh
#
# The working directory is run/server/ (HSVR_RUN_DIR overrides it). It is
# filled from run-template/ on the first run, and again whenever the cluster's
# password changed; edit the files there to configure the server. Logs go to
# run/server/logs/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="${HSVR_RUN_DIR:-$ROOT/run/server}"
DB_DIR="${HSVR_DB_DIR:-$ROOT/run/db}"

"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-$(nproc)}" --target CharacterServer dbpwcrypt

"$ROOT/scripts/db/cluster.sh" start

if [[ ! -f "$WORK/character.config.txt" || "$DB_DIR/password" -nt "$WORK/character.config.txt" ]]; then
  echo "run: preparing $WORK from run-template/"
  "$ROOT/run-template/install.sh" "$WORK" "$ROOT/build/tools/dbpwcrypt/dbpwcrypt" "$DB_DIR/password"
fi
# The data sources follow the cluster (its port may change between runs).
cp "$DB_DIR"/{global,ipinfo,characterlog,character}.dsn "$WORK/"

cd "$WORK"
echo "run: CharacterServer in $WORK (logs in $WORK/logs; Ctrl-C stops it)"
exec "$ROOT/build/src/shell/CharacterServer"
