#!/usr/bin/env bash
# scripts/db/standby.sh on a pair of its own (own state folder, ports from
# 26351, below the range the kernel hands out to outgoing connections),
# reached the way the server reaches it: through its ODBC data sources.
# A write committed before the primary is killed is on the promoted standby;
# nothing accepts writes between the kill and the promotion; after it the
# same data sources find the new primary; the old primary rejoins
# as a synchronous standby and a second failover goes back to it; a primary
# merely restarted is found again with its data. Destroys the pair at the end,
# leaving another cluster's data folder on its ports alone.
set -euo pipefail
ROOT="$1"
PROBE="$2"
STATE="$(mktemp -d /tmp/hsvr-standby-test.XXXXXX)"
export HSVR_STANDBY_DIR="$STATE/pair" HSVR_STANDBY_PORT=26351
STANDBY="$ROOT/scripts/db/standby.sh"
# Another cluster's data folder on the first port node b looks at (planted
# only when the folder is free to make): the pair passes it by and leaves it.
DECOY_PORT=$((HSVR_STANDBY_PORT + 50)) DECOY="/var/tmp/hsvr-pg-$((HSVR_STANDBY_PORT + 50))"
if mkdir "$DECOY" 2>/dev/null; then echo "$STATE/elsewhere" >"$DECOY/hsvr-owner"; else DECOY=""; fi
cleanup() {
  "$STANDBY" destroy --yes >/dev/null 2>&1 || true
  rm -rf "$STATE"; [[ -z "$DECOY" ]] || rm -rf "$DECOY"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; "$STANDBY" status >&2 || true; exit 1; }

"$STANDBY" start 2>"$STATE/start.log" || { cat "$STATE/start.log"; fail "start"; }
status() { "$STANDBY" status 2>&1; }
A="$(sed -n 's/^PORT=//p' "$HSVR_STANDBY_DIR/a/cluster.env")"
B="$(sed -n 's/^PORT_B=//p' "$HSVR_STANDBY_DIR/nodes.env")"
[[ -n "$A" && -n "$B" && "$A" != "$B" ]] || fail "the nodes' ports ($A, $B)"
[[ -z "$DECOY" || "$B" != "$DECOY_PORT" ]] || fail "node b took the port of another cluster's folder"
[[ "$(status)" == *"node a: primary"* ]] || fail "node a is not the primary"
[[ "$(status)" == *"streams to node_b: streaming, sync"* ]] || fail "node b is not in sync"
for f in global ipinfo characterlog character; do
  grep -q "^Pqopt=.*host=127.0.0.1,127.0.0.1 port=$A,$B target_session_attrs=read-write" \
    "$HSVR_STANDBY_DIR/$f.dsn" || fail "$f.dsn does not name both nodes"
done
[[ "$(stat -c %a "$HSVR_STANDBY_DIR/password")" == 600 ]] || fail "the password file is readable by others"

dsn="FILEDSN=$HSVR_STANDBY_DIR/character.dsn;PWD=$(cat "$HSVR_STANDBY_DIR/password");"
sql() { "$PROBE" "$dsn" "$1"; }
add() { sql "SELECT admin_add_character($1, 0, '$2', 0, 'town01', 1, 2)" >/dev/null || fail "make $2"; }
count() { sql "SELECT count(*) FROM charinfo WHERE name IN ($1)"; }
# Prints the port of the writable node the data sources reach. The deadline
# (30 s) only ends a run that would otherwise wait for ever; how soon they
# get there is printed for the reader, not asserted: a shared machine is slow
# at times.
writable_port() {
  local started="$EPOCHREALTIME" deadline=$((SECONDS + 30)) port
  while ((SECONDS < deadline)); do
    if port="$(sql "SELECT inet_server_port() WHERE NOT pg_is_in_recovery()" 2>/dev/null)"; then
      echo "reached a writable node (port $port) in $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s" >&2
      echo "$port"; return 0
    fi
    sleep 0.1
  done
  return 1
}

[[ "$(writable_port)" == "$A" ]] || fail "the data sources did not reach node a"
add 3500001 before_kill
"$STANDBY" kill-primary 2>/dev/null
sql "SELECT 1" >/dev/null 2>&1 && fail "a connection was made with no primary"
"$STANDBY" promote 2>/dev/null
[[ "$(writable_port)" == "$B" ]] || fail "the data sources did not find node b within 30 s of its promotion"
[[ "$(count "'before_kill'")" == 1 ]] || fail "a committed write is missing on the promoted standby"
add 3500002 after_promote

# The old primary comes back as a standby; then it takes over again.
"$STANDBY" rejoin 2>"$STATE/rejoin.log" || { cat "$STATE/rejoin.log"; fail "rejoin"; }
[[ "$(status)" == *"streams to node_a: streaming, sync"* ]] || fail "node a is not in sync"
add 3500003 on_b_in_sync
"$STANDBY" kill-primary 2>/dev/null
"$STANDBY" promote 2>/dev/null
[[ "$(writable_port)" == "$A" ]] || fail "the data sources did not find node a again"
[[ "$(count "'before_kill', 'after_promote', 'on_b_in_sync'")" == 3 ]] || fail "writes lost over two failovers"

# A primary merely restarted: the same node, its data, found again.
"$STANDBY" kill-primary 2>/dev/null
"$STANDBY" restart a 2>/dev/null
[[ "$(writable_port)" == "$A" ]] || fail "the restarted primary was not found"
[[ "$(count "'before_kill', 'after_promote', 'on_b_in_sync'")" == 3 ]] || fail "writes lost over the restart"
"$STANDBY" destroy --yes 2>/dev/null || fail "destroy"
[[ ! -e "/var/tmp/hsvr-pg-$A" && ! -e "/var/tmp/hsvr-pg-$B" ]] || fail "destroy left a node's data folder"
[[ -z "$DECOY" || -f "$DECOY/hsvr-owner" ]] || fail "destroy deleted another cluster's data folder"
echo "standby script: every check passed"
