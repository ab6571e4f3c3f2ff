#!/usr/bin/env bash
# How fast a client can guess second passwords, and how long all 10,000
# codes of one account take: a freshly started CharacterServer (working
# directory run/guess/) and guess_bench guessing wrong codes as fast as the
# server answers, first with the budget of wrong codes off (only the limit of
# three per connection), then with the budget as configured by default. Each
# run is bounded by its time; the figures are printed, nothing is asserted.
#
#   bench/guess.sh [seconds per run=20] [accounts=1]
#
# The accounts are 3900000 and up, given the code 2468 (never tried). Ports
# 7001 and 7002 of the seeded server list must be free. LOGIN_BUILD=<folder>
# runs the programs of another Release build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/run/guess"
SECONDS_PER_RUN="${1:-20}"
ACCOUNTS="${2:-1}"
FIRST_AID=3900000
LAST_AID=$((FIRST_AID + ACCOUNTS - 1))
# The default budget (README, operator section).
LIMIT=10
LOCKOUT=3600
# shellcheck source=bench/bench_server.sh
source "$ROOT/bench/bench_server.sh"

bench_build guess_bench
for run in off default; do
  # Every run starts with the accounts' codes afresh.
  bench_second_password "$FIRST_AID" "$LAST_AID" 2468
  bench_account_sim "$WORK" "$FIRST_AID" "$LAST_AID"
  limit=$LIMIT
  if [[ "$run" == off ]]; then
    echo "SECOND_PASSWORD_FAILURE_LIMIT 0" >>"$WORK/character.config.txt"
    limit=0
  fi
  bench_server "$WORK"
  echo "guess: budget $run"
  "$BUILD/bench/guess_bench" "$PORT" "$FIRST_AID" "$ACCOUNTS" "$SECONDS_PER_RUN" 2468 "$limit" "$LOCKOUT"
  echo "guess: accounts locked (main log): $(grep -c 'SecondPW locked' "$WORK"/logs/CriticalErrorHSVR*.txt || true)"
  bench_cleanup
done
