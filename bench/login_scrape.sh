#!/usr/bin/env bash
# The login benchmark (bench/login.sh) without and with /metrics scraped beside it, runs
# alternated so that both see the same machine; prints every run's figures
# under its label, then the logins per second and p99 of each run side by side.
#
#   bench/login_scrape.sh [rounds=3] [scrapes per second=10] [login.sh arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ROUNDS="${1:-3}"
RATE="${2:-10}"
shift $(( $# >= 2 ? 2 : $# ))
OUT="$ROOT/run/login-scrape"
mkdir -p "$OUT"
for round in $(seq 1 "$ROUNDS"); do
  for mode in plain scraped; do
    echo "=== round $round, $mode"
    if [[ "$mode" == scraped ]]; then
      LOGIN_SCRAPE="$RATE" "$ROOT/bench/login.sh" "$@" | tee "$OUT/$round-$mode.txt"
    else
      env -u LOGIN_SCRAPE "$ROOT/bench/login.sh" "$@" | tee "$OUT/$round-$mode.txt"
    fi
  done
done
echo "=== summary (logins per second; enter to page count p99)"
for round in $(seq 1 "$ROUNDS"); do
  for mode in plain scraped; do
    printf 'round %s %-8s %s\n' "$round" "$mode" \
      "$(grep -A1 '^overall:' "$OUT/$round-$mode.txt" | tr -s ' \n' ' ')"
  done
done
