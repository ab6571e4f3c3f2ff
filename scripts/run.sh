#!/usr/bin/env bash
# Runs the character server in the foreground on the project's private
# database cluster. Ctrl-C (or SIGTERM) stops it cleanly.
#
#   scripts/run.sh [--view=x11|terminal|headless]
#
# The options go to CharacterServer: with DISPLAY set the status window is an
# X window, else in a terminal a text view (CharacterServer --help).
# The working directory is run/server/ (HSVR_RUN_DIR overrides it). It is
# filled from run-template/ on the first run, and again whenever the cluster's
# password changed; edit the files there to configure the server. Logs go to
# run/server/logs/. A myip.ini there pins this server's address to 127.0.0.1,
# the address of its row in the seeded server list.
#
# Unless HSVR_ACCOUNT_SIM=0, the account-server simulator runs beside it where
# the seeded server list puts the account server (127.0.0.1:7001), admitting
# the seeded accounts 2000001 to 2000003, and once the server's account link
# is up a simulated game client logs them in and prints their characters
# (kept in run/server/game_client_sim.log, since the status view repaints the
# terminal); then a second simulated client plays one player's whole path:
# account 2000002 logs in, enters its second password, selects its character
# in slot 0, takes the zone address it is sent and arrives on the zone-server
# simulator, which checks it with the server. Unless HSVR_ZONE_SIM=0, a zone-server simulator plays the seeded
# zone server 3 (127.0.0.1:7004): it connects to the zone port 7003 as soon as
# the server listens there and authenticates, so the status view shows
# "Zone Connected: 1" (its log: run/server/zone_server_sim.log).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="${HSVR_RUN_DIR:-$ROOT/run/server}"
DB_DIR="${HSVR_DB_DIR:-$ROOT/run/db}"

"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-$(nproc)}" --target CharacterServer dbpwcrypt account_server_sim game_client_sim zone_server_sim

"$ROOT/scripts/db/cluster.sh" start

if [[ ! -f "$WORK/character.config.txt" || "$DB_DIR/password" -nt "$WORK/character.config.txt" ]]; then
  echo "run: preparing $WORK from run-template/"
  "$ROOT/run-template/install.sh" "$WORK" "$ROOT/build/tools/dbpwcrypt/dbpwcrypt" "$DB_DIR/password"
fi
# Files added to the template since the folder was prepared; the operator's
# edits of the files already there stay.
for file in "$ROOT"/run-template/*.lua "$ROOT"/run-template/*.txt; do
  [[ -e "$WORK/$(basename "$file")" ]] || cp "$file" "$WORK/"
done
# The data sources follow the cluster (its port may change between runs).
cp "$DB_DIR"/{global,ipinfo,characterlog,character}.dsn "$WORK/"

if [[ ! -f "$WORK/myip.ini" ]]; then
  printf '[ip]\npublic=127.0.0.1\nprivate=127.0.0.1\n' >"$WORK/myip.ini"
fi

# Lines of the main log that contain $1, over every run kept in logs/.
log_count() { cat "$WORK"/logs/CriticalErrorHSVR* 2>/dev/null | grep -c "$1" || true; }

SIM=""
CLIENT=""
ZONE=""
cleanup() { kill -TERM $SIM $CLIENT $ZONE 2>/dev/null || true; wait $SIM $ZONE 2>/dev/null || true; }
trap cleanup EXIT
if [[ "${HSVR_ZONE_SIM:-1}" != 0 ]]; then
  zone_listens_before="$(log_count "\[ZSVR\] listen")"
  (
    for _ in $(seq 1 300); do
      if (( $(log_count "\[ZSVR\] listen") > zone_listens_before )); then
        exec "$ROOT/build/tools/peersim/zone_server_sim" 127.0.0.1 7003 3 127.0.0.1 7004 \
          >"$WORK/zone_server_sim.log" 2>&1
      fi
      sleep 0.1
    done
    echo "run: the zone port did not open within 30 s; no zone-server simulator"
  ) &
  ZONE=$!
  echo "run: zone-server simulator for zone server 3 (127.0.0.1:7004; log $WORK/zone_server_sim.log)"
fi
if [[ "${HSVR_ACCOUNT_SIM:-1}" != 0 ]]; then
  "$ROOT/build/tools/peersim/account_server_sim" 127.0.0.1 "${HSVR_ACCOUNT_SIM_PORT:-7001}" \
    2000001-2000003 >"$WORK/account_server_sim.log" 2>&1 &
  SIM=$!
  echo "run: account-server simulator on 127.0.0.1:${HSVR_ACCOUNT_SIM_PORT:-7001} (log $WORK/account_server_sim.log)"
  # One simulated login as soon as this server's account link is up (its log
  # gains a "connect complete" line), printed beside the status view.
  links_up() { log_count "connect complete"; }
  before="$(links_up)"
  (
    for _ in $(seq 1 300); do
      if (( $(links_up) > before )); then
        sleep 0.5
        {
          echo "run: a simulated game client logs in (game_client_sim 127.0.0.1 7002 2000001 2000002 2000003):"
          "$ROOT/build/tools/peersim/game_client_sim" 127.0.0.1 7002 2000001 2000002 2000003 || true
          # The whole path of one player, once the zone-server simulator is
          # in: login, list, second password, select, arrival on zone server 3.
          for _ in $(seq 1 100); do
            grep -q "authenticated" "$WORK/zone_server_sim.log" 2>/dev/null && break
            sleep 0.1
          done
          echo "run: a simulated player goes to its zone server (game_client_sim 127.0.0.1 7002 2000002 --second-password 1357 --select 0):"
          "$ROOT/build/tools/peersim/game_client_sim" 127.0.0.1 7002 2000002 --second-password 1357 --select 0 || true
        } 2>&1 | tee "$WORK/game_client_sim.log"
        exit 0
      fi
      sleep 0.1
    done
    echo "run: the account link did not come up within 30 s; no simulated login"
  ) &
  CLIENT=$!
fi

cd "$WORK"
echo "run: CharacterServer in $WORK (logs in $WORK/logs; Ctrl-C stops it)"
echo "run: log more simulated clients in from another terminal with"
echo "     $ROOT/build/tools/peersim/game_client_sim 127.0.0.1 7002 2000001 2000002 2000003"
status=0
"$ROOT/build/src/shell/CharacterServer" "$@" || status=$?
exit $status
