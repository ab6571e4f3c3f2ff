#!/usr/bin/env bash
# Logs waves of simulated game clients into a freshly started CharacterServer
# (working directory run/login/, the private cluster, the account-server
# simulator admitting the benchmark's accounts) and prints logins per second,
# latencies and the server's memory per connected client.
#
#   bench/login.sh [clients per wave=1000] [waves=3] [new clients per second=900, 0: no pacing]
#                  [driver threads=2]
#
# The benchmark accounts are 3000000 and up, three characters each; they are
# added to the character database when missing. Ports 7001 (account server)
# and 7002 (clients) come from the seeded server list and must be free.
# LOGIN_PERF=<file> records a CPU profile of the server (perf record with
# DWARF call stacks) while the clients log in; LOGIN_PERF_EVENTS replaces the
# sampling options, e.g. "-e sched:sched_switch" records where its threads
# sleep or are preempted. LOGIN_SYSCALLS=1 instead counts the server's system
# calls and context switches (perf stat) and prints them per login.
# LOGIN_BUILD=<folder> runs the programs of another, already built Release
# folder (a before/after comparison) instead of building build-bench/.
# LOGIN_IDLE=<n> first logs in an idle crowd of n more clients (a second
# driver process, connecting from 127.0.0.2) that stays connected beside the
# waves; the server holds at most its descriptor limit in connections.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/run/login"
DB_DIR="$ROOT/run/db"
BUILD="${LOGIN_BUILD:-$ROOT/build-bench}"
CLIENTS="${1:-1000}"
WAVES="${2:-3}"
RATE="${3:-900}"
THREADS="${4:-2}"
IDLE="${LOGIN_IDLE:-0}"
FIRST_AID=3000000
LAST_AID=$((FIRST_AID + CLIENTS * WAVES + IDLE - 1))

"$ROOT/scripts/install-deps.sh"
if [[ -z "${LOGIN_BUILD:-}" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DHSVR_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-2}" \
    --target CharacterServer dbpwcrypt account_server_sim login_bench >/dev/null
fi
"$ROOT/scripts/db/cluster.sh" start >/dev/null

# Three characters on every benchmark account; only the missing ones are made.
"$ROOT/scripts/db/cluster.sh" psql character -q -v ON_ERROR_STOP=1 -At \
  -v first="$FIRST_AID" -v last="$LAST_AID" <<'SQL' | sed 's/^/login: characters added: /'
SELECT count(admin_add_character(a, s, 'lb' || a || 's' || s, 0, 'town01', 100, 100 + s))
  FROM generate_series(:first, :last) AS a, generate_series(0, 2) AS s
 WHERE NOT EXISTS (SELECT 1 FROM charinfo c WHERE c.aid = a AND c.slot = s);
SQL

rm -rf "$WORK"
"$ROOT/run-template/install.sh" "$WORK" "$BUILD/tools/dbpwcrypt/dbpwcrypt" "$DB_DIR/password"
cp "$DB_DIR"/{global,ipinfo,characterlog,character}.dsn "$WORK/"
printf '[ip]\npublic=127.0.0.1\nprivate=127.0.0.1\n' >"$WORK/myip.ini"
mkdir -p "$WORK/tmp"

PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

"$BUILD/tools/peersim/account_server_sim" 127.0.0.1 7001 "$FIRST_AID-$LAST_AID" \
  >"$WORK/account_server_sim.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 50); do
  grep -q listening "$WORK/account_server_sim.out" && break
  kill -0 "${PIDS[0]}" 2>/dev/null || { cat "$WORK/account_server_sim.out"; exit 1; }
  sleep 0.1
done

# Its own lock folder, so a server started by the run command does not refuse it.
(cd "$WORK" && HSVR_TEST_LOCK_DIR="$WORK/tmp" exec "$BUILD/src/shell/CharacterServer" </dev/null \
   >"$WORK/server.out" 2>&1) &
SERVER=$!
PIDS=("$SERVER" "${PIDS[@]}")

port=""
for _ in $(seq 1 300); do
  port="$(grep -ho '\[USER\] listen [0-9.]*:[0-9]*' "$WORK"/logs/CriticalErrorHSVR*.txt 2>/dev/null \
            | tail -1 | sed 's/.*://')" || true
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || { echo "login: the server did not start listening"; cat "$WORK/server.out"; exit 1; }
# Clients that enter before the account link is up wait for an answer that never comes.
link='\[AccountClient\] connect complete'
for _ in $(seq 1 200); do
  grep -qs "$link" "$WORK"/logs/CriticalErrorHSVR*.txt && break
  sleep 0.1
done
grep -qs "$link" "$WORK"/logs/CriticalErrorHSVR*.txt \
  || { echo "login: the server did not reach the account-server simulator"; exit 1; }
sleep 1  # the link turns active in a later pass

PERF=""
COUNTS="$WORK/syscalls.txt"
if [[ -n "${LOGIN_PERF:-}" ]]; then
  perf record -q ${LOGIN_PERF_EVENTS:--F 999} --call-graph dwarf,16384 -p "$SERVER" -o "$LOGIN_PERF" >/dev/null 2>&1 &
  PERF=$!
elif [[ -n "${LOGIN_SYSCALLS:-}" ]]; then
  events="context-switches"
  for call in sendto recvfrom epoll_wait futex poll; do events+=",syscalls:sys_enter_$call"; done
  perf stat -x, -e "$events" -p "$SERVER" -o "$COUNTS" >/dev/null 2>&1 &
  PERF=$!
fi
if ((IDLE > 0)); then
  "$BUILD/bench/login_bench" --hold "$SERVER" "$port" $((FIRST_AID + CLIENTS * WAVES)) "$IDLE" \
    >"$WORK/idle_crowd.out" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 3000); do
    grep -q "idle crowd ready" "$WORK/idle_crowd.out" && break
    sleep 0.1
  done
  cat "$WORK/idle_crowd.out"
  grep -q "idle crowd ready" "$WORK/idle_crowd.out" || { echo "login: the idle crowd did not log in"; exit 1; }
fi
status=0
"$BUILD/bench/login_bench" "$SERVER" "$port" "$FIRST_AID" "$CLIENTS" "$WAVES" "$RATE" "$THREADS" \
  || status=$?
if [[ -n "$PERF" ]]; then
  kill -INT "$PERF" 2>/dev/null || true  # perf writes its file on SIGINT
  wait "$PERF" 2>/dev/null || true
fi
if [[ -n "${LOGIN_SYSCALLS:-}" && -s "$COUNTS" ]]; then
  # Counted from the first wave to the last (the idle crowd included).
  awk -F, -v logins=$((CLIENTS * WAVES)) '$1 ~ /^[0-9]+$/ {
      name = $3; sub(/^syscalls:sys_enter_/, "", name)
      line = line sprintf(" %s %.1f", name, $1 / logins)
    } END { print "server per login:" line }' "$COUNTS"
fi
exit $status
