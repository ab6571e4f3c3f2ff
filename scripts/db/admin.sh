#!/usr/bin/env bash
# Operator tool for the private cluster's data: add servers, maps, accounts
# and characters without writing SQL. Every value travels as a psql variable
# and is quoted by psql (:'name'), so names with quotes are stored as given.
#
#   scripts/db/admin.sh add-server SID KIND IP PORT OWNER NAME [IP2 PORT2]
#        KIND: 1 account server, 2 character server, 3 zone server
#   scripts/db/admin.sh add-map ZSID NAME [TYPE]        TYPE 8: sent back to the restart map
#   scripts/db/admin.sh add-account AID [CODE]          CODE: a four-digit second password
#   scripts/db/admin.sh add-character AID SLOT NAME JOB MAP X Y
#   scripts/db/admin.sh list                            servers, maps, accounts, characters
#
# The cluster must be running (scripts/db/cluster.sh start).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CLUSTER="$ROOT/scripts/db/cluster.sh"

usage() { sed -n '5,13p' "$0" >&2; exit 2; }
# psql interpolates :'var' only in what it reads, so statements come on standard input.
q() { "$CLUSTER" psql "$1" -q -v ON_ERROR_STOP=1 "${@:2}"; }

case "${1:-}" in
  add-server)
    (($# >= 7)) || usage
    q global -v sid="$2" -v kind="$3" -v ip="$4" -v port="$5" -v owner="$6" -v name="$7" \
      -v ip2="${8:-}" -v port2="${9:-0}" \
      <<<"SELECT admin_add_server(:'sid', :'kind', :'ip', :'port', :'owner', :'name', :'ip2', :'port2')" ;;
  add-map)
    (($# >= 3)) || usage
    q ipinfo -v zsid="$2" -v name="$3" -v type="${4:-0}" \
      <<<"SELECT admin_add_map(:'zsid', :'name', :'type')" ;;
  add-account)
    (($# >= 2)) || usage
    q global -v aid="$2" -v code="${3:-}" <<<"SELECT admin_add_account(:'aid', :'code')" ;;
  add-character)
    (($# >= 8)) || usage
    q character -v aid="$2" -v slot="$3" -v name="$4" -v job="$5" -v map="$6" -v x="$7" -v y="$8" \
      <<<"SELECT admin_add_character(:'aid', :'slot', :'name', :'job', :'map', :'x', :'y') AS gid" ;;
  list)
    q global -c "SELECT * FROM GetServerInfo2()" -c "SELECT aid, status FROM secondpw ORDER BY aid"
    q ipinfo -c "SELECT * FROM MapInfo ORDER BY map_no"
    q character -c "SELECT gid, aid, slot, name, job, last_map, last_x, last_y FROM charinfo ORDER BY aid, slot" ;;
  *) usage ;;
esac
