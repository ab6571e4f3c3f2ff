#!/usr/bin/env bash
# A primary and its synchronous streaming standby on this machine: two
# private PostgreSQL clusters, nodes a and b, on two ports. Node a is made by
# scripts/db/cluster.sh (schema and seed as usual), node b is a base backup
# of it that streams its WAL. A commit returns only once the standby has the
# WAL on disk (synchronous_commit on, synchronous_standby_names '*'), so a
# write the server was told is committed survives the primary's loss.
#
#   scripts/db/standby.sh start          create if needed and start both; write the .dsn files
#   scripts/db/standby.sh status         each node: running or not, primary or standby, replication
#   scripts/db/standby.sh kill-primary   SIGKILL the primary's postmaster and its backends (a lost machine)
#   scripts/db/standby.sh promote        make the standby the primary (after the primary was lost)
#   scripts/db/standby.sh restart NODE   start node a or b again as it was (a restart, not a failover)
#   scripts/db/standby.sh rejoin         make the stopped old primary a standby of the new one
#   scripts/db/standby.sh stop           stop both (data kept)
#   scripts/db/standby.sh destroy [--yes]  stop and delete both (asks unless --yes)
#   scripts/db/standby.sh psql NODE DB   psql on one node's database as the server's role
#
# HSVR_STANDBY_PORT (default 55850) is where node a's port is looked for
# (cluster.sh takes the first free one from there); node b takes the first
# free one from HSVR_STANDBY_PORT + 50. State lives in run/db-standby/ (HSVR_STANDBY_DIR overrides it):
# node a's cluster.sh state in a/, the replication role's password, and the
# four .dsn files, which name both nodes (libpq's host list with
# target_session_attrs=read-write): a connection goes to whichever node
# accepts writes, so after a promotion the server's reconnects find the new
# primary without any change to the files.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
STATE="${HSVR_STANDBY_DIR:-$ROOT/run/db-standby}"
PGBIN="${HSVR_PGBIN:-/usr/lib/postgresql/15/bin}"
PSQL="$PGBIN/psql"; [[ -x "$PSQL" ]] || PSQL=psql
FIRST_PORT="${HSVR_STANDBY_PORT:-55850}"
REPL_USER="hsvr_repl"
DATABASES=(global ipinfo characterlog character)

log() { echo "standby: $*" >&2; }
die() { log "$*"; exit 1; }
as_pg() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# Node a's port and folder come from its cluster.sh state; b is the next port.
load_nodes() {
  PORT_A=""; DATA_A=""
  if [[ -f "$STATE/a/cluster.env" ]]; then
    PORT_A="$(sed -n 's/^PORT=//p' "$STATE/a/cluster.env")"
    DATA_A="$(sed -n 's/^DATA=//p' "$STATE/a/cluster.env")"
  fi
  PORT_B=""
  [[ -f "$STATE/nodes.env" ]] && PORT_B="$(sed -n 's/^PORT_B=//p' "$STATE/nodes.env")"
  DATA_B="/var/tmp/hsvr-pg-${PORT_B:-none}"
}

# Node b's port: the first from HSVR_STANDBY_PORT + 50 (beyond the ports
# cluster.sh looks at for node a) whose data folder this pair owns or can
# make, and on which nothing listens. Making the folder is the claim (mkdir
# is atomic), so two pairs started at once never take the same port.
choose_port_b() {
  local port data
  for ((port = FIRST_PORT + 50; port < FIRST_PORT + 100; port++)); do
    data="/var/tmp/hsvr-pg-$port"
    if [[ "$(cat "$data/hsvr-owner" 2>/dev/null)" != "$STATE" ]]; then
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
      mkdir "$data" 2>/dev/null || continue
      echo "$STATE" >"$data/hsvr-owner"
    fi
    printf 'PORT_B=%s\n' "$port" >"$STATE/nodes.env"
    return 0
  done
  die "no free port for node b from $((FIRST_PORT + 50))"
}

# True when the data folder of `node` belongs to this pair: its owner file
# names node a's cluster.sh state (a/) or this pair's state (b), as
# cluster.sh writes one into every cluster's folder.
owned() {
  local data want="$STATE" owner
  data="$(data_of "$1")"; [[ $1 == a ]] && want="$STATE/a"
  owner="$(cat "$data/hsvr-owner" 2>/dev/null || true)"
  [[ -n "$data" && "$owner" == "$want" ]]
}
port_of() { if [[ $1 == a ]]; then echo "$PORT_A"; else echo "$PORT_B"; fi; }
data_of() { if [[ $1 == a ]]; then echo "$DATA_A"; else echo "$DATA_B"; fi; }
other() { if [[ $1 == a ]]; then echo b; else echo a; fi; }

postmaster_pid() {
  owned "$1" || return 1
  local pidfile; pidfile="$(data_of "$1")/pgdata/postmaster.pid"
  [[ -f "$pidfile" ]] || return 1
  local pid; pid="$(head -1 "$pidfile" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ && -r "/proc/$pid/comm" ]] || return 1
  [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == postgres* ]] || return 1
  [[ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]] || return 1
  echo "$pid"
}
running() { postmaster_pid "$1" >/dev/null; }

# psql as the cluster's superuser on a node's private socket.
admin_psql() {
  local node="$1"; shift
  PGOPTIONS="-c client_min_messages=warning" as_pg "$PSQL" -X -q -At -v ON_ERROR_STOP=1 \
    -h "$(data_of "$node")/socket" -p "$(port_of "$node")" -d postgres "$@"
}
# primary, standby, or down.
role_of() {
  running "$1" || { echo down; return; }
  case "$(admin_psql "$1" -c 'SELECT pg_is_in_recovery()' 2>/dev/null)" in
    f) echo primary ;;
    t) echo standby ;;
    *) echo down ;;
  esac
}
primary_node() {
  local node
  for node in a b; do [[ "$(role_of "$node")" == primary ]] && { echo "$node"; return 0; }; done
  return 1
}

start_node() {
  local node="$1" data; data="$(data_of "$node")"
  owned "$node" || die "$data does not belong to this pair; not started"
  running "$node" && return 0
  if [[ -f "$data/pgdata/postmaster.pid" ]]; then
    log "node $node: removing the stale pid and socket lock files"
    rm -f "$data/pgdata/postmaster.pid" "$data"/socket/.s.PGSQL.*
  fi
  as_pg "$PGBIN/pg_ctl" -D "$data/pgdata" -l "$data/server.log" -w -t 60 start >/dev/null \
    || { tail -20 "$data/server.log" >&2; die "node $node did not start"; }
  log "node $node started on 127.0.0.1:$(port_of "$node")"
}

# Replication settings that both nodes carry; appended after cluster.sh's own
# (the last setting of a name wins).
replication_conf() {
  cat <<CONF
# --- primary and synchronous standby (scripts/db/standby.sh)
wal_level = replica
max_wal_senders = 10
wal_keep_size = '256MB'
hot_standby = on
synchronous_commit = on
synchronous_standby_names = '*'
# A standby whose primary went away (restarted) tries to stream again after
# this long. Until it is back every commit on the primary waits for it, so the
# default of 5 s would hold each write of a restarted primary that long.
wal_retrieve_retry_interval = '1s'
CONF
}

# The base backup of `from` becomes node `to`, a standby that streams from it.
make_standby() {
  local to="$1" from="$2" data port
  data="$(data_of "$to")"; port="$(port_of "$to")"
  owned "$to" || die "$data does not belong to this pair; nothing deleted"
  as_pg rm -rf "$data/pgdata" 2>/dev/null || rm -rf "$data/pgdata"
  # A killed postmaster leaves its socket lock behind.
  rm -f "$data"/socket/.s.PGSQL.*
  mkdir -p "$data/socket"
  if [[ $(id -u) -eq 0 ]]; then chown -R postgres:postgres "$data"; fi
  chmod 700 "$data"
  printf '127.0.0.1:%s:replication:%s:%s\n' "$(port_of "$from")" "$REPL_USER" \
    "$(cat "$STATE/repl-password")" | as_pg tee "$data/replication.pass" >/dev/null
  as_pg chmod 600 "$data/replication.pass"
  as_pg env PGPASSFILE="$data/replication.pass" "$PGBIN/pg_basebackup" \
    -h 127.0.0.1 -p "$(port_of "$from")" -U "$REPL_USER" -D "$data/pgdata" -X stream \
    >"$STATE/basebackup.log" 2>&1 || { cat "$STATE/basebackup.log" >&2; die "the base backup failed"; }
  # Its own port and socket. Once promoted it waits for no standby of its
  # own (there is none until the old primary rejoins), so it stays writable:
  # what the source set with ALTER SYSTEM gives way to that.
  as_pg tee -a "$data/pgdata/postgresql.conf" >/dev/null <<CONF
port = $port
unix_socket_directories = '$data/socket'
synchronous_standby_names = ''
CONF
  local auto="$data/pgdata/postgresql.auto.conf"
  { as_pg grep -v -E '^(primary_conninfo|synchronous_standby_names)' "$auto" || true
    echo "primary_conninfo = 'host=127.0.0.1 port=$(port_of "$from") user=$REPL_USER application_name=node_$to passfile=$data/replication.pass'"
  } >"$STATE/auto.conf.new"
  as_pg tee "$auto" <"$STATE/auto.conf.new" >/dev/null
  rm -f "$STATE/auto.conf.new"
  as_pg touch "$data/pgdata/standby.signal"
}

wait_for_sync() {
  local primary="$1" standby="$2" state=""
  for _ in $(seq 1 300); do
    state="$(admin_psql "$primary" -c \
      "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'node_$standby'" \
      2>/dev/null || true)"
    [[ "$state" == sync ]] && return 0
    sleep 0.1
  done
  die "node $standby is not a synchronous standby of node $primary (state '${state:-none}')"
}

# The four data sources, naming both nodes; libpq takes the first that accepts writes.
write_dsn_files() {
  local name
  for name in "${DATABASES[@]}"; do
    # The host and port lists go to libpq through Pqopt: the driver keeps
    # Port in a field too short for two ports and refuses a host in Pqopt
    # beside a Servername.
    # A vanished first host costs each new connection connect_timeout
    # before the next is tried: 2 s, the least libpq takes.
    sed -e "/^Servername=/d" -e "/^Port=/d" \
        -e "s/^Pqopt=\(.*\)/Pqopt=\1 host=127.0.0.1,127.0.0.1 port=$PORT_A,$PORT_B target_session_attrs=read-write/" \
        -e "s/connect_timeout=[0-9]*/connect_timeout=2/" \
        "$STATE/a/$name.dsn" >"$STATE/$name.dsn"
  done
  cp "$STATE/a/password" "$STATE/password"
  chmod 600 "$STATE/password"
}

cmd_start() {
  mkdir -p "$STATE"; chmod 700 "$STATE"
  load_nodes
  if [[ ! -f "$STATE/created" ]]; then
    log "creating node a (the primary) with scripts/db/cluster.sh"
    HSVR_DB_DIR="$STATE/a" HSVR_DB_PORT="$FIRST_PORT" "$ROOT/scripts/db/cluster.sh" start
    load_nodes
    choose_port_b
    load_nodes
    (umask 077; head -c 18 /dev/urandom | base64 | tr '+/' 'xy' >"$STATE/repl-password")
    admin_psql a -v pw="$(cat "$STATE/repl-password")" <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$REPL_USER') THEN
    CREATE ROLE $REPL_USER REPLICATION LOGIN;
  END IF;
END \$\$;
ALTER ROLE $REPL_USER PASSWORD :'pw';
SQL
    replication_conf | as_pg tee -a "$DATA_A/pgdata/postgresql.conf" >/dev/null
    echo "host replication $REPL_USER 127.0.0.1/32 scram-sha-256" \
      | as_pg tee -a "$DATA_A/pgdata/pg_hba.conf" >/dev/null
    as_pg "$PGBIN/pg_ctl" -D "$DATA_A/pgdata" -l "$DATA_A/server.log" -w -t 60 restart >/dev/null
    log "creating node b (the standby) from a base backup of node a"
    make_standby b a
    touch "$STATE/created"
  fi
  local node
  for node in a b; do start_node "$node"; done
  local primary; primary="$(primary_node)" || die "neither node accepts writes"
  wait_for_sync "$primary" "$(other "$primary")"
  write_dsn_files
  log "ready: primary node $primary, synchronous standby node $(other "$primary"); data sources in $STATE"
}

cmd_status() {
  load_nodes
  [[ -f "$STATE/created" ]] || { echo "no standby pair"; return 1; }
  local node role
  for node in a b; do
    role="$(role_of "$node")"
    echo "node $node: $role, port $(port_of "$node"), data $(data_of "$node")"
    if [[ $role == primary ]]; then
      admin_psql "$node" -c "SELECT '  streams to ' || application_name || ': ' || state || ', ' || sync_state FROM pg_stat_replication" || true
    fi
  done
}

kill_node() {
  local node="$1" pm
  pm="$(postmaster_pid "$node")" || return 0
  # The postmaster and every backend it started, by their ids: a lost
  # machine leaves no process behind to answer a query.
  local children; children="$(ps -o pid= --ppid "$pm" | tr '\n' ' ')"
  kill -KILL "$pm" $children 2>/dev/null || true
  for _ in $(seq 1 100); do
    running "$node" || break
    sleep 0.05
  done
  log "node $node killed (postmaster $pm and its backends)"
}

cmd_kill_primary() {
  load_nodes
  local primary; primary="$(primary_node)" || die "no primary is running"
  kill_node "$primary"
}

cmd_promote() {
  load_nodes
  local node
  for node in a b; do
    if [[ "$(role_of "$node")" == standby ]]; then
      as_pg "$PGBIN/pg_ctl" -D "$(data_of "$node")/pgdata" -w -t 60 promote >/dev/null
      log "node $node promoted: it is the primary now"
      return 0
    fi
  done
  die "no standby is running"
}

cmd_rejoin() {
  load_nodes
  local primary; primary="$(primary_node)" || die "no primary is running"
  local old; old="$(other "$primary")"
  running "$old" && die "node $old is running; stop it first"
  log "node $old becomes a standby of node $primary (a new base backup)"
  make_standby "$old" "$primary"
  # The new primary waits for it again from now on.
  admin_psql "$primary" -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >/dev/null
  start_node "$old"
  wait_for_sync "$primary" "$old"
}

cmd_stop() {
  load_nodes
  local node
  for node in a b; do
    running "$node" && as_pg "$PGBIN/pg_ctl" -D "$(data_of "$node")/pgdata" -m fast -w stop >/dev/null
  done
  log "stopped"
}

cmd_destroy() {
  load_nodes
  if [[ "${1:-}" != --yes ]]; then
    echo "standby: this deletes both nodes' data ($DATA_A, $DATA_B) and $STATE" >&2
    [[ -t 0 ]] || die "no terminal to ask on: give --yes"
    local answer; read -r -p "type yes to go on: " answer
    [[ "$answer" == yes ]] || die "nothing deleted"
  fi
  local node
  for node in a b; do
    running "$node" && as_pg "$PGBIN/pg_ctl" -D "$(data_of "$node")/pgdata" -m immediate stop >/dev/null 2>&1 || true
  done
  [[ -n "$DATA_A" ]] && owned a && rm -rf "$DATA_A"
  [[ -n "$PORT_B" ]] && owned b && rm -rf "$DATA_B"
  rm -rf "$STATE"
  log "destroyed"
}

case "${1:-}" in
  start) cmd_start ;;
  status) cmd_status ;;
  kill-primary) cmd_kill_primary ;;
  promote) cmd_promote ;;
  restart)
    load_nodes; [[ "${2:-}" == a || "${2:-}" == b ]] || die "usage: $0 restart a|b"
    start_node "$2" ;;
  rejoin) cmd_rejoin ;;
  stop) cmd_stop ;;
  destroy) cmd_destroy "${2:-}" ;;
  psql)
    load_nodes; [[ "${2:-}" == a || "${2:-}" == b ]] && [[ -n "${3:-}" ]] || die "usage: $0 psql a|b DATABASE"
    node="$2"; db="hsvr_$3"; shift 3
    PGPASSWORD="$(cat "$STATE/a/password")" exec "$PSQL" -X -h 127.0.0.1 -p "$(port_of "$node")" \
      -U hsvr -d "$db" "$@" ;;
  *) sed -n '9,18p' "$0" >&2; exit 2 ;;
esac
