#!/usr/bin/env bash
# The project's private PostgreSQL 15 cluster: created, started, loaded and
# stopped here, and nowhere else. Used by the run command, the tests (a CTest
# fixture) and the benchmark.
#
#   scripts/db/cluster.sh start    create if needed, start, load schema and seed, write the .dsn files
#                                  (HSVR_DB_SEED=0: the schema only, no development seed)
#   scripts/db/cluster.sh stop     stop the cluster (data is kept)
#   scripts/db/cluster.sh status   print the state and exit 0 when it answers
#   scripts/db/cluster.sh reload   drop and re-create the four databases from sql/
#   scripts/db/cluster.sh destroy  stop and delete the cluster and its state
#   scripts/db/cluster.sh psql DB  open psql on one database (global, ipinfo, characterlog, character)
#
# State lives in run/db/ of the working tree (HSVR_DB_DIR overrides it):
#   cluster.env    PORT and DATA of the cluster
#   password       the generated password of the role the server uses (mode 600)
#   *.dsn          the four ODBC file data sources
# The data folder lives outside the working tree, in /var/tmp/hsvr-pg-<port>,
# because PostgreSQL refuses to run as root: when this runs as root, every
# PostgreSQL program runs as the `postgres` user, which may not be able to
# enter the working tree. A second start of a running cluster only checks that
# the schema is current; a cluster left behind by a killed run is recovered
# (stale pid file, half-made data folder).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
STATE="${HSVR_DB_DIR:-$ROOT/run/db}"
PGBIN="${HSVR_PGBIN:-/usr/lib/postgresql/15/bin}"
PSQL="$PGBIN/psql"; [[ -x "$PSQL" ]] || PSQL=psql
FIRST_PORT="${HSVR_DB_PORT:-54329}"
DB_USER="hsvr"
# HSVR_DB_SEED=0: load the schema only, without the development data of
# sql/seed/ (servers, maps, test accounts): for a real deployment.
SEED="${HSVR_DB_SEED:-1}"
DATABASES=(global ipinfo characterlog character)
# Database names in the cluster; prefixed so they cannot be mistaken for the
# cluster's own databases.
dbname() { echo "hsvr_$1"; }

log() { echo "db: $*" >&2; }
die() { log "$*"; exit 1; }

as_pg() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

load_state() {
  PORT=""; DATA=""
  if [[ -f "$STATE/cluster.env" ]]; then
    # shellcheck disable=SC1091
    source "$STATE/cluster.env"
  fi
}

# The data folder of a port belongs to this working tree when its owner file
# names our state folder; any other folder or listener on the port is someone
# else's and the next port is tried.
choose_port() {
  local port="$FIRST_PORT" data
  for ((i = 0; i < 50; i++, port++)); do
    data="/var/tmp/hsvr-pg-$port"
    if [[ -e "$data" ]]; then
      if [[ -f "$data/hsvr-owner" && "$(cat "$data/hsvr-owner")" == "$STATE" ]]; then
        echo "$port"; return 0
      fi
      continue
    fi
    port_in_use "$port" && continue
    echo "$port"; return 0
  done
  die "no free port from $FIRST_PORT"
}

# The postmaster of the pid file is alive. A pid file left by a killed
# postmaster may name a pid that another process has taken since, so the
# process must also be a postgres one.
pg_running() {
  [[ -n "$DATA" && -f "$DATA/pgdata/postmaster.pid" ]] || return 1
  local pid; pid="$(head -1 "$DATA/pgdata/postmaster.pid" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ && -r "/proc/$pid/comm" ]] || return 1
  [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == postgres* ]] || return 1
  # A killed postmaster stays a zombie until its parent reaps it.
  [[ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]]
}

psql_admin() {  # psql as the cluster's superuser over the private socket
  local db="$1"; shift
  PGOPTIONS="-c client_min_messages=warning" as_pg "$PSQL" -X -q -v ON_ERROR_STOP=1 -h "$DATA/socket" -p "$PORT" -d "$db" "$@"
}

init_cluster() {
  log "creating cluster in $DATA (port $PORT)"
  as_pg rm -rf "$DATA/pgdata" 2>/dev/null || rm -rf "$DATA/pgdata"
  mkdir -p "$DATA/socket"
  echo "$STATE" >"$DATA/hsvr-owner"
  if [[ $(id -u) -eq 0 ]]; then chown -R postgres:postgres "$DATA"; fi
  chmod 700 "$DATA"
  as_pg "$PGBIN/initdb" -D "$DATA/pgdata" -U postgres --auth-local=peer --auth-host=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$STATE/initdb.log" 2>&1 || { cat "$STATE/initdb.log" >&2; die "initdb failed"; }
  cat >>"$DATA/pgdata/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $PORT
unix_socket_directories = '$DATA/socket'
max_connections = 200
fsync = off
synchronous_commit = off
full_page_writes = off
timezone = 'UTC'
log_min_messages = warning
CONF
  # Only the private socket for the superuser (peer), passwords over 127.0.0.1.
  cat >"$DATA/pgdata/pg_hba.conf" <<HBA
local all postgres peer
host  all all 127.0.0.1/32 scram-sha-256
HBA
  if [[ $(id -u) -eq 0 ]]; then chown postgres:postgres "$DATA/pgdata/pg_hba.conf"; fi
  touch "$STATE/.initialized-$PORT"
  as_pg touch "$DATA/pgdata/hsvr-initialized"
}

start_server() {
  # A postmaster killed without a clean stop leaves postmaster.pid behind,
  # and a new postmaster refuses to start while that pid is alive.
  if [[ -f "$DATA/pgdata/postmaster.pid" ]] && ! pg_running; then
    log "removing the stale pid and socket lock files of process $(head -1 "$DATA/pgdata/postmaster.pid")"
    rm -f "$DATA/pgdata/postmaster.pid" "$DATA"/socket/.s.PGSQL.*
  fi
  as_pg "$PGBIN/pg_ctl" -D "$DATA/pgdata" -l "$DATA/server.log" -w -t 60 start >/dev/null \
    || { tail -20 "$DATA/server.log" >&2; die "the cluster did not start"; }
}

# The stamp covers the seed only when it is loaded, and says which: turning
# HSVR_DB_SEED on or off reloads the databases on the next start.
schema_stamp() {
  if [[ "$SEED" != 0 ]]; then
    cat "$ROOT"/sql/*.sql "$ROOT"/sql/seed/*.sql "$0" | sha256sum | cut -c1-16
  else
    { cat "$ROOT"/sql/*.sql "$0"; echo "schema only"; } | sha256sum | cut -c1-16
  fi
}

# Every call is bounded, so a database that stalls or dies cannot hold a
# server thread for ever: statements end after 30 s (statement_timeout, lock
# waits included), a silent peer is found by TCP keep-alive (first probe after
# 10 s idle, then every 5 s, 3 probes), unacknowledged sends give up after
# 30 s and a connect after 10 s.
write_dsn_files() {
  for name in "${DATABASES[@]}"; do
    cat >"$STATE/$name.dsn" <<DSN
[ODBC]
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$PORT
Database=$(dbname "$name")
Username=$DB_USER
UseServerSidePrepare=1
CommLog=0
Debug=0
ConnSettings=SET statement_timeout = 30000
KeepaliveTime=10
KeepaliveInterval=5
Pqopt=keepalives_count=3 tcp_user_timeout=30000 connect_timeout=10
DSN
  done
}

load_databases() {
  local password; password="$(cat "$STATE/password")"
  if [[ "$SEED" != 0 ]]; then log "loading schema and seed data"; else log "loading the schema only"; fi
  # The password travels on standard input, never on a command line.
  psql_admin postgres -v pw="$password" <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$DB_USER') THEN
    CREATE ROLE $DB_USER LOGIN;
  END IF;
END \$\$;
ALTER ROLE $DB_USER PASSWORD :'pw';
SQL
  for name in "${DATABASES[@]}"; do
    local db; db="$(dbname "$name")"
    psql_admin postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)"
    psql_admin postgres -c "CREATE DATABASE $db OWNER $DB_USER"
    psql_admin "$db" -c "CREATE EXTENSION IF NOT EXISTS pgcrypto"
    # Schema objects belong to the server's role, loaded with its rights. The
    # files go through standard input: the postgres user may not be able to
    # read the working tree.
    psql_admin "$db" -c "SET ROLE $DB_USER" -f - <"$ROOT/sql/$name.sql" >/dev/null \
      || die "loading sql/$name.sql failed"
    if [[ "$SEED" != 0 ]]; then
      psql_admin "$db" -c "SET ROLE $DB_USER" -f - <"$ROOT/sql/seed/$name.sql" >/dev/null \
        || die "loading sql/seed/$name.sql failed"
    fi
  done
  schema_stamp >"$STATE/schema-stamp"
}

cmd_start() {
  mkdir -p "$STATE"; chmod 700 "$STATE"
  load_state
  if [[ -z "$PORT" ]]; then
    PORT="$(choose_port)"; DATA="/var/tmp/hsvr-pg-$PORT"
    printf 'PORT=%s\nDATA=%s\n' "$PORT" "$DATA" >"$STATE/cluster.env"
  fi
  if [[ ! -f "$STATE/password" ]]; then
    (umask 077; head -c 18 /dev/urandom | base64 | tr '+/' 'xy' >"$STATE/password")
  fi
  # A data folder without the mark was cut short during creation: make it again.
  if [[ ! -f "$DATA/pgdata/hsvr-initialized" ]]; then
    pg_running && as_pg "$PGBIN/pg_ctl" -D "$DATA/pgdata" -m immediate stop >/dev/null 2>&1 || true
    rm -f "$STATE/schema-stamp"
    init_cluster
  fi
  if ! pg_running; then
    log "starting the cluster on 127.0.0.1:$PORT"
    start_server
  fi
  as_pg "$PGBIN/pg_isready" -q -h "$DATA/socket" -p "$PORT" -t 30 || die "the cluster does not answer"
  write_dsn_files
  if [[ ! -f "$STATE/schema-stamp" || "$(cat "$STATE/schema-stamp")" != "$(schema_stamp)" ]]; then
    load_databases
  fi
  log "ready: port $PORT, state in $STATE"
}

cmd_stop() {
  load_state
  [[ -n "$PORT" ]] || { log "no cluster"; return 0; }
  if pg_running; then
    as_pg "$PGBIN/pg_ctl" -D "$DATA/pgdata" -m fast -w stop >/dev/null
    log "stopped"
  else
    log "not running"
  fi
}

cmd_status() {
  load_state
  [[ -n "$PORT" ]] || { echo "no cluster"; return 1; }
  if pg_running && as_pg "$PGBIN/pg_isready" -q -h "$DATA/socket" -p "$PORT"; then
    echo "running: port $PORT, data $DATA, state $STATE"
  else
    echo "stopped: port $PORT, data $DATA, state $STATE"; return 1
  fi
}

cmd_destroy() {
  load_state
  [[ -n "$PORT" ]] || return 0
  pg_running && as_pg "$PGBIN/pg_ctl" -D "$DATA/pgdata" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$DATA"
  rm -f "$STATE"/cluster.env "$STATE"/schema-stamp "$STATE"/*.dsn "$STATE"/.initialized-*
  log "destroyed"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  reload) cmd_start; load_state; load_databases ;;
  destroy) cmd_destroy ;;
  psql)
    load_state; [[ -n "${2:-}" ]] || die "usage: $0 psql DATABASE"
    shift 2>/dev/null; db="$(dbname "$1")"; shift
    PGPASSWORD="$(cat "$STATE/password")" exec "$PSQL" -X -h 127.0.0.1 -p "$PORT" -U "$DB_USER" -d "$db" "$@" ;;
  *) echo "usage: $0 start|stop|status|reload|destroy|psql DB" >&2; exit 2 ;;
esac
