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
RUNS=$((GUESSERS > 0 ? 2 : 1))
FIRST_AID=3000000
# Fresh accounts for every run, then the idle crowd's, then the guessers'.
LAST_AID=$((FIRST_AID + CLIENTS * WAVES * RUNS + IDLE - 1))
IDLE_FIRST=$((FIRST_AID + CLIENTS * WAVES * RUNS))
GUESS_FIRST=$((LAST_AID + 1))
GUESS_LAST=$((LAST_AID + GUESSERS))
# shellcheck source=bench/bench_server.sh
source "$ROOT/bench/bench_server.sh"

if ((GUESSERS > 0)); then
  bench_build login_bench guess_bench
  bench_characters "$FIRST_AID" "$LAST_AID"
  bench_second_password "$GUESS_FIRST" "$GUESS_LAST" 2468
  bench_account_sim "$WORK" "$FIRST_AID" "$GUESS_LAST"
  echo "SECOND_PASSWORD_FAILURE_LIMIT 0" >>"$WORK/character.config.txt"
else
  bench_build login_bench
  bench_characters "$FIRST_AID" "$LAST_AID"
  bench_account_sim "$WORK" "$FIRST_AID" "$LAST_AID"
fi
bench_server "$WORK"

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
      sleep "$(awk -v t="$next" -v now="$(date +%s.%N)" 'BEGIN { d = t - now; printf "%.6f", d > 0 ? d : 0 }')"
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
if [[ -n "${LOGIN_SYSCALLS:-}" && -s "$COUNTS" ]]; then
  # Counted from the first wave to the last (the idle crowd included).
  awk -F, -v logins=$((CLIENTS * WAVES)) '$1 ~ /^[0-9]+$/ {
      name = $3; sub(/^syscalls:sys_enter_/, "", name)
      line = line sprintf(" %s %.1f", name, $1 / logins)
    } END { print "server per login:" line }' "$COUNTS"
fi
exit $status
