#!/usr/bin/env bash
# scripts/db/cluster.sh on a cluster of its own (own state folder, ports from
# 26329, below the range the kernel hands out to outgoing connections): a second start does nothing, a cluster whose postmaster was killed
# comes back with its data, and a data folder cut short during creation is
# made again. Destroys its cluster at the end.
set -euo pipefail
ROOT="$1"
STATE="$(mktemp -d /tmp/hsvr-cluster-test.XXXXXX)"
export HSVR_DB_DIR="$STATE" HSVR_DB_PORT=26329
CLUSTER="$ROOT/scripts/db/cluster.sh"
cleanup() { "$CLUSTER" destroy --yes >/dev/null 2>&1 || true; rm -rf "$STATE"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$CLUSTER" start 2>"$STATE/first.log" || { cat "$STATE/first.log"; fail "first start"; }
grep -q "creating cluster" "$STATE/first.log" || fail "the first start did not create the cluster"
for f in global ipinfo characterlog character; do
  grep -q "^Database=hsvr_$f$" "$STATE/$f.dsn" || fail "$f.dsn"
done
[[ "$(stat -c %a "$STATE/password")" == 600 ]] || fail "the password file is readable by others"
# The development cluster commits asynchronously; this commit waits for its
# WAL to be written, so that the kill below cannot outrun it.
"$CLUSTER" psql character -tAc "SET synchronous_commit = on;
  SELECT admin_add_character(3400001, 0, 'survivor', 0, 'town01', 1, 2)" >/dev/null

"$CLUSTER" start 2>"$STATE/second.log"
if grep -qE "creating|starting|loading|applying" "$STATE/second.log"; then
  cat "$STATE/second.log"; fail "a second start was not a no-op"
fi

# Killed without a clean stop: stale pid file and socket lock.
source "$STATE/cluster.env"
kill -9 "$(head -1 "$DATA/pgdata/postmaster.pid")"
sleep 0.5
"$CLUSTER" start 2>"$STATE/third.log" || { cat "$STATE/third.log"; fail "restart after kill"; }
[[ "$("$CLUSTER" psql character -tAc "SELECT count(*) FROM charinfo WHERE name = 'survivor'")" == 1 ]] \
  || fail "data lost over the restart"

# Creation cut short: no completion mark in the data folder.
"$CLUSTER" stop >/dev/null 2>&1
rm -f "$DATA/pgdata/hsvr-initialized"
"$CLUSTER" start 2>"$STATE/fourth.log" || { cat "$STATE/fourth.log"; fail "start after a cut-short creation"; }
grep -q "creating cluster" "$STATE/fourth.log" || fail "the cut-short cluster was not made again"
"$CLUSTER" status >/dev/null || fail "status after the new creation"
echo "cluster script: all checks passed"
