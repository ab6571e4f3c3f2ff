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
# LOGIN_FLOOR=<rounds> runs the floor program (bench/LoginFloor.cpp: a plain
# single-threaded epoll and libpq program doing what one login needs) beside
# the server and drives them alternately, each round the server's waves and
# then the floor's, and prints both CPU times per login, their p99 from enter
# to page count and the ratio of the CPU times.
# LOGIN_BUILD=<folder> runs the programs of another, already built Release
# folder (a before/after comparison) instead of building build-bench/.
# LOGIN_IDLE=<n> first logs in an idle crowd of n more clients (a second
# driver process, connecting from 127.0.0.2) that stays connected beside the
# waves; the server holds at most its descriptor limit in connections.
# LOGIN_SCRAPE=<n> scrapes the server's /metrics n times a second (curl)
# while the waves run and prints how many scrapes were answered and their
# slowest time (bench/login_scrape.sh compares runs without and with it).
# LOGIN_GUESSERS=<n> runs the waves twice on the same server: alone, then
# beside n connections that guess second passwords as fast as they can
# (guess_bench, on accounts of their own with a code; the server's budget of
# wrong codes is off, so that they never stop), and prints both runs' p99
# from the enter request to the page count.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/run/login"
CLIENTS="${1:-1000}"
WAVES="${2:-3}"
RATE="${3:-900}"
THREADS="${4:-2}"
IDLE="${LOGIN_IDLE:-0}"
GUESSERS="${LOGIN_GUESSERS:-0}"
FLOOR_ROUNDS="${LOGIN_FLOOR:-0}"
# Fresh accounts for every run (the guessers' two; the floor's two per round),
# then the idle crowd's, then the guessers'.
RUNS=1
((GUESSERS > 0)) && RUNS=2
((FLOOR_ROUNDS > 0)) && RUNS=$((2 * FLOOR_ROUNDS))
FIRST_AID=3000000
LAST_AID=$((FIRST_AID + CLIENTS * WAVES * RUNS + IDLE - 1))
IDLE_FIRST=$((FIRST_AID + CLIENTS * WAVES * RUNS))
GUESS_FIRST=$((LAST_AID + 1))
GUESS_LAST=$((LAST_AID + GUESSERS))
# shellcheck source=bench/bench_server.sh
source "$ROOT/bench/bench_server.sh"

targets=(login_bench)
((GUESSERS > 0)) && targets+=(guess_bench)
((FLOOR_ROUNDS > 0)) && targets+=(login_floor)
bench_build "${targets[@]}"
bench_characters "$FIRST_AID" "$LAST_AID"
bench_workdir "$WORK"
bench_wait_for_ports 7001 7002 7003
if ((GUESSERS > 0)); then
  bench_second_password "$GUESS_FIRST" "$GUESS_LAST" 2468
  bench_account_sim "$WORK/account_server_sim.out" 7001 "$FIRST_AID" "$GUESS_LAST"
  echo "SECOND_PASSWORD_FAILURE_LIMIT 0" >>"$WORK/character.config.txt"
else
  bench_account_sim "$WORK/account_server_sim.out" 7001 "$FIRST_AID" "$LAST_AID"
fi
bench_server "$WORK"

COUNTS="$WORK/syscalls.txt"
SYSCALL_EVENTS="context-switches"
for call in sendto recvfrom epoll_wait futex poll; do SYSCALL_EVENTS+=",syscalls:sys_enter_$call"; done
# per_login FILE LOGINS WHO: perf stat's counts in FILE divided by LOGINS.
per_login() {
  [[ -s "$1" ]] || return 0
  awk -F, -v logins="$2" -v who="$3" '$1 ~ /^[0-9]+$/ {
      name = $3; sub(/^syscalls:sys_enter_/, "", name)
      line = line sprintf(" %s %.1f", name, $1 / logins)
    } END { print who " per login:" line }' "$1"
}

if ((FLOOR_ROUNDS > 0)); then
  # The floor beside the server: its own account-server simulator (the
  # simulator serves one link at a time), the same database and settings.
  bench_account_sim "$WORK/floor_account_sim.out" 0 "$FIRST_AID" "$LAST_AID"
  setting() { awk -v key="$1" 'toupper($1) == key { print $2 }' "$WORK/character.config.txt"; }
  PORT_DB="$(sed -n 's/^PORT=//p' "$DB_DIR/cluster.env")"
  PGPASSWORD="$(cat "$DB_DIR/password")" "$BUILD/bench/login_floor" "$SIM_PORT" "$PORT_DB" \
    "$(setting NORMAL_USER_SLOT)" "$(setting PREMIUM_USER_SLOT)" "$(setting BILL_USER_SLOT)" \
    "$(setting DEFAULT_PRODUCIBLE_SLOT)" "$(setting MAX_USER_SLOT)" \
    "$(setting CHARACTER_DELETE_DELAY_SECOND)" >"$WORK/floor.out" 2>&1 &
  FLOOR=$!
  BENCH_PIDS+=("$FLOOR")
  for _ in $(seq 1 100); do
    grep -qs "listening on port" "$WORK/floor.out" && break
    kill -0 "$FLOOR" 2>/dev/null || { cat "$WORK/floor.out"; exit 1; }
    sleep 0.1
  done
  FLOOR_PORT="$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$WORK/floor.out")"
  [[ -n "$FLOOR_PORT" ]] || { echo "login: the floor did not start"; cat "$WORK/floor.out"; exit 1; }

  # Alternately, in one sitting: the server's waves, then the floor's.
  SUMMARY="$WORK/floor_summary.txt"
  : >"$SUMMARY"
  status=0
  aid=$FIRST_AID
  for ((round = 1; round <= FLOOR_ROUNDS; round++)); do
    for who in server floor; do
      if [[ $who == server ]]; then pid=$SERVER; port=$PORT; else pid=$FLOOR; port=$FLOOR_PORT; fi
      echo "=== round $round: $who"
      counter=""
      if [[ -n "${LOGIN_SYSCALLS:-}" ]]; then
        perf stat -x, -e "$SYSCALL_EVENTS" -p "$pid" -o "$COUNTS" >/dev/null 2>&1 &
        counter=$!
      fi
      "$BUILD/bench/login_bench" "$pid" "$port" "$aid" "$CLIENTS" "$WAVES" "$RATE" "$THREADS" \
        | tee "$WORK/run.out" || status=1
      if [[ -n "$counter" ]]; then
        kill -INT "$counter" 2>/dev/null || true
        wait "$counter" 2>/dev/null || true
        per_login "$COUNTS" $((CLIENTS * WAVES)) "$who"
      fi
      sed -n "s/^summary: /$round $who /p" "$WORK/run.out" >>"$SUMMARY"
      aid=$((aid + CLIENTS * WAVES))
    done
  done
  # Lines: round who "logins" n "cpu_ms_per_login" x "p99_page_count_ms" y.
  awk '{ cpu[$1, $2] = $6; p99[$1, $2] = $8; if ($1 > rounds) rounds = $1 }
       END {
         print "server against floor, CPU per login and p99 enter -> page count:"
         for (r = 1; r <= rounds; r++) {
           ratio[r] = cpu[r, "floor"] > 0 ? cpu[r, "server"] / cpu[r, "floor"] : 0
           printf "  round %d: server %.3f ms, floor %.3f ms, ratio %.2f; p99 server %.1f ms, floor %.1f ms\n",
                  r, cpu[r, "server"], cpu[r, "floor"], ratio[r], p99[r, "server"], p99[r, "floor"]
         }
         for (i = 2; i <= rounds; i++)  # insertion sort: a few rounds
           for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
         median = rounds % 2 ? ratio[(rounds + 1) / 2] : (ratio[rounds / 2] + ratio[rounds / 2 + 1]) / 2
         printf "  median ratio of %d rounds: %.2f\n", rounds, median
       }' "$SUMMARY"
  exit $status
fi

PERF=""
if [[ -n "${LOGIN_PERF:-}" ]]; then
  perf record -q ${LOGIN_PERF_EVENTS:--F 999} --call-graph dwarf,16384 -p "$SERVER" -o "$LOGIN_PERF" >/dev/null 2>&1 &
  PERF=$!
elif [[ -n "${LOGIN_SYSCALLS:-}" ]]; then
  perf stat -x, -e "$SYSCALL_EVENTS" -p "$SERVER" -o "$COUNTS" >/dev/null 2>&1 &
  PERF=$!
fi
if ((IDLE > 0)); then
  "$BUILD/bench/login_bench" --hold "$SERVER" "$PORT" "$IDLE_FIRST" "$IDLE" \
    >"$WORK/idle_crowd.out" 2>&1 &
  BENCH_PIDS+=($!)
  for _ in $(seq 1 3000); do
    grep -q "idle crowd ready" "$WORK/idle_crowd.out" && break
    sleep 0.1
  done
  cat "$WORK/idle_crowd.out"
  grep -q "idle crowd ready" "$WORK/idle_crowd.out" || { echo "login: the idle crowd did not log in"; exit 1; }
fi
SCRAPER=""
if [[ -n "${LOGIN_SCRAPE:-}" ]]; then
  admin="$(grep -ho '\[ADMIN\] listen 127.0.0.1:[0-9]*' "$WORK"/logs/CriticalErrorHSVR*.txt | tail -1 | sed 's/.*://')"
  [[ -n "$admin" ]] || { echo "login: the server has no admin endpoint"; exit 1; }
  period="$(awk -v n="$LOGIN_SCRAPE" 'BEGIN { printf "%.3f", 1 / n }')"
  # Paced on the clock: each scrape starts one period after the one before.
  (
    answered=0; failed=0; slowest=0; next="$(date +%s.%N)"
    while [[ ! -e "$WORK/tmp/scrape.stop" ]]; do
      if took="$(curl -s -o /dev/null --max-time 2 -w '%{time_total}' "http://127.0.0.1:$admin/metrics")"; then
        answered=$((answered + 1))
        slowest="$(awk -v a="$slowest" -v b="$took" 'BEGIN { print (b > a) ? b : a }')"
      else
        failed=$((failed + 1))
      fi
      next="$(awk -v t="$next" -v p="$period" 'BEGIN { printf "%.6f", t + p }')"
      sleep "$(awk -v t="$next" -v now="$(date +%s.%N)" 'BEGIN { d = t - now; printf "%.6f", (d > 0 ? d : 0) }')"
    done
    echo "scrapes of /metrics beside the waves: $answered answered, $failed failed, slowest ${slowest} s"
  ) >"$WORK/scrape.out" 2>&1 &
  SCRAPER=$!
  BENCH_PIDS+=("$SCRAPER")
fi
status=0
waves() {  # first account, output file
  "$BUILD/bench/login_bench" "$SERVER" "$PORT" "$1" "$CLIENTS" "$WAVES" "$RATE" "$THREADS" \
    | tee "$2" || status=$?
}
if ((GUESSERS > 0)); then
  echo "login: the waves alone"
  waves "$FIRST_AID" "$WORK/alone.out"
  "$BUILD/bench/guess_bench" "$PORT" "$GUESS_FIRST" "$GUESSERS" 100000 2468 0 0 5 \
    >"$WORK/guessers.out" 2>&1 &
  BENCH_PIDS+=($!)
  sleep 6
  grep '^guess:' "$WORK/guessers.out" | tail -1 || true
  echo "login: the waves beside $GUESSERS guessing connections"
  waves $((FIRST_AID + CLIENTS * WAVES)) "$WORK/beside.out"
  grep '^guess:' "$WORK/guessers.out" | tail -2 || true
  for run in alone beside; do
    printf 'login: %s: enter -> page count %s ms\n' "$run" \
      "$(grep -A1 '^overall:' "$WORK/$run.out" | grep -o 'p99 [0-9.]*' || echo '?')"
  done
else
  waves "$FIRST_AID" "$WORK/waves.out"
fi
if [[ -n "$SCRAPER" ]]; then
  touch "$WORK/tmp/scrape.stop"
  wait "$SCRAPER" 2>/dev/null || true
  cat "$WORK/scrape.out"
fi
if [[ -n "$PERF" ]]; then
  kill -INT "$PERF" 2>/dev/null || true  # perf writes its file on SIGINT
  wait "$PERF" 2>/dev/null || true
fi
# Counted from the first wave to the last (the idle crowd included).
if [[ -n "${LOGIN_SYSCALLS:-}" ]]; then per_login "$COUNTS" $((CLIENTS * WAVES)) server; fi
exit $status
