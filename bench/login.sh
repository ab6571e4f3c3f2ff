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
CLIENTS="${1:-1000}"
WAVES="${2:-3}"
RATE="${3:-900}"
THREADS="${4:-2}"
IDLE="${LOGIN_IDLE:-0}"
FIRST_AID=3000000
LAST_AID=$((FIRST_AID + CLIENTS * WAVES + IDLE - 1))
# shellcheck source=bench/bench_server.sh
source "$ROOT/bench/bench_server.sh"

bench_build login_bench
bench_characters "$FIRST_AID" "$LAST_AID"
bench_account_sim "$WORK" "$FIRST_AID" "$LAST_AID"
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
  "$BUILD/bench/login_bench" --hold "$SERVER" "$PORT" $((FIRST_AID + CLIENTS * WAVES)) "$IDLE" \
    >"$WORK/idle_crowd.out" 2>&1 &
  BENCH_PIDS+=($!)
  for _ in $(seq 1 3000); do
    grep -q "idle crowd ready" "$WORK/idle_crowd.out" && break
    sleep 0.1
  done
  cat "$WORK/idle_crowd.out"
  grep -q "idle crowd ready" "$WORK/idle_crowd.out" || { echo "login: the idle crowd did not log in"; exit 1; }
fi
status=0
"$BUILD/bench/login_bench" "$SERVER" "$PORT" "$FIRST_AID" "$CLIENTS" "$WAVES" "$RATE" "$THREADS" \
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
