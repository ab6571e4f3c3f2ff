#!/usr/bin/env bash
# The project's private PostgreSQL 15 cluster: created, started, migrated and
# stopped here, and nowhere else. Used by the run command, the tests (a CTest
# fixture) and the benchmarks.
#
#   scripts/db/cluster.sh start    create if needed, start, apply the missing schema migrations,
#                                  write the .dsn files; a new cluster also gets the development
#                                  seed (HSVR_DB_SEED=0: not even then)
#   scripts/db/cluster.sh seed     load the development seed into each database that has no rows
#   scripts/db/cluster.sh stop     stop the cluster (data is kept)
#   scripts/db/cluster.sh status   print the state and each database's schema version; exit 0
#                                  when it answers
#   scripts/db/cluster.sh reload [--yes]   drop the four databases and make them again from sql/
#   scripts/db/cluster.sh destroy [--yes]  stop and delete the cluster and its state
#   scripts/db/cluster.sh psql DB  open psql on one database (global, ipinfo, characterlog, character)
#
# reload and destroy say what they delete and ask first; --yes answers for
# them (without a terminal to ask on, they refuse unless given --yes).
#
# Schema: sql/<database>/NNNN_<name>.sql, applied in order, each in its own
# transaction, as the server's role; the table schema_version of each
# database records what was applied (sql/README.md). Nothing here drops or
# empties a table except reload and destroy. A database whose recorded
# version is newer than this checkout's files refuses to start.
#
# State lives in run/db/ of the working tree (HSVR_DB_DIR overrides it):
#   cluster.env    PORT and DATA of the cluster
#   password       the generated password of the role the server uses (mode 600)
#   *.dsn          the four ODBC file data sources
# The data folder lives outside the working tree, in /var/tmp/hsvr-pg-<port>,
# because PostgreSQL refuses to run as root: when this runs as root, every
# PostgreSQL program runs as the `postgres` user, which may not be able to
# enter the working tree. A second start of a running cluster only applies
# migrations that are missing (none: it changes nothing); a cluster left
# behind by a killed run is recovered (stale pid file, half-made data folder).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
STATE="${HSVR_DB_DIR:-$ROOT/run/db}"
PGBIN="${HSVR_PGBIN:-/usr/lib/postgresql/15/bin}"
PSQL="$PGBIN/psql"; [[ -x "$PSQL" ]] || PSQL=psql
FIRST_PORT="${HSVR_DB_PORT:-54329}"
DB_USER="hsvr"
# The migrations and the seed (HSVR_SQL_DIR: another copy of sql/, for tests).
SQL_DIR="${HSVR_SQL_DIR:-$ROOT/sql}"
# HSVR_DB_SEED=0: a new cluster gets the schema only, without the development
# data of sql/seed/ (servers, maps, test accounts): for a real deployment.
SEED="${HSVR_DB_SEED:-1}"
YES=0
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
# else's and the next port is tried. A free port is claimed by making its
# data folder (mkdir is atomic), so two clusters of different state folders
# started at once never take the same port.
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
    mkdir "$data" 2>/dev/null || continue
    echo "$STATE" >"$data/hsvr-owner"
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
  # The postmaster must not inherit the state lock (descriptor 9): it would hold it for its life.
  as_pg "$PGBIN/pg_ctl" -D "$DATA/pgdata" -l "$DATA/server.log" -w -t 60 start >/dev/null 9>&- \
    || { tail -20 "$DATA/server.log" >&2; die "the cluster did not start"; }
}

# Every call is bounded, so a database that stalls or dies cannot hold a
# server thread for ever: statements end after 30 s (statement_timeout, lock
# waits included), a silent peer is found by TCP keep-alive (first probe after
# 10 s idle, then every 5 s, 3 probes), unacknowledged sends give up after
# 30 s and a connect after 10 s.
# The connections speak code page 949 (UHC), the clients' encoding: names
# travel as the clients send them and the databases hold them as UTF-8 text.
# The ANSI driver sets the encoding of the process's locale after connecting
# unless ConnSettings opens with the client_encoding statement, and it runs
# nothing after that statement; so ConnSettings holds it alone and the
# statement limit goes to the server at connect (libpq's options).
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
ConnSettings=SET client_encoding TO 'UHC'
KeepaliveTime=10
KeepaliveInterval=5
Pqopt=keepalives_count=3 tcp_user_timeout=30000 connect_timeout=10 options='-c statement_timeout=30000'
DSN
  done
}

ensure_role() {
  local password; password="$(cat "$STATE/password")"
  # The password travels on standard input, never on a command line.
  psql_admin postgres -v pw="$password" <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$DB_USER') THEN
    CREATE ROLE $DB_USER LOGIN;
  END IF;
END \$\$;
ALTER ROLE $DB_USER PASSWORD :'pw';
SQL
}

# Creates the database when it is missing; prints "new" when it did.
ensure_database() {
  local db="$1"
  if [[ -z "$(psql_admin postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$db'")" ]]; then
    log "creating database $db"
    psql_admin postgres -c "CREATE DATABASE $db OWNER $DB_USER"
    psql_admin "$db" -c "CREATE EXTENSION IF NOT EXISTS pgcrypto"
    echo new
  fi
}

# The checkout's migrations of one database, in order, as "VERSION FILE"
# lines (version without leading zeros). Refuses names it cannot order.
migration_files() {
  local name="$1" file base last=0
  [[ -d "$SQL_DIR/$name" ]] || die "no migrations for $name: $SQL_DIR/$name is missing"
  for file in "$SQL_DIR/$name"/*; do
    base="$(basename "$file")"
    [[ "$base" =~ ^([0-9]{4})_[a-z0-9_]+\.sql$ ]] \
      || die "sql/$name/$base: a migration is named NNNN_name.sql (four digits, lower-case letters, digits, _)"
    local version=$((10#${BASH_REMATCH[1]}))
    ((version > last)) || die "sql/$name/$base: version $version is used twice or is 0"
    last=$version
    echo "$version $file"
  done
}

# Brings one database to the checkout's last version.
migrate() {
  local name="$1" db; db="$(dbname "$1")"
  psql_admin "$db" -c "SET ROLE $DB_USER" -c "CREATE TABLE IF NOT EXISTS schema_version (
      version    integer     PRIMARY KEY CHECK (version > 0),
      name       text        NOT NULL,
      applied_at timestamptz NOT NULL DEFAULT now())"
  local files; files="$(migration_files "$name")"
  local newest=0; [[ -n "$files" ]] && newest="$(tail -1 <<<"$files" | cut -d' ' -f1)"
  # A database loaded before versions were recorded holds the first file's schema.
  if [[ -z "$(psql_admin "$db" -tAc "SELECT 1 FROM schema_version LIMIT 1")" &&
        -n "$(psql_admin "$db" -tAc "SELECT 1 FROM pg_tables WHERE schemaname = 'public'
                                     AND tablename <> 'schema_version' LIMIT 1")" ]]; then
    local first; first="$(head -1 <<<"$files" | cut -d' ' -f2)"
    log "$db was loaded before schema versions were recorded: recording $(basename "$first") as applied"
    psql_admin "$db" -c "SET ROLE $DB_USER" \
      -c "INSERT INTO schema_version (version, name) VALUES (1, '$(basename "$first" .sql)')"
  fi
  local recorded; recorded="$(psql_admin "$db" -tAc "SELECT coalesce(max(version), 0) FROM schema_version")"
  if ((recorded > newest)); then
    die "$db is at schema version $recorded, newer than this checkout's $newest (sql/$name/):" \
      "refusing to start. Use a checkout that has its migrations; going back to an older schema" \
      "is the operator's decision (restore a backup taken before the upgrade)."
  fi
  local version file applied
  while read -r version file; do
    [[ -n "$version" ]] || continue
    applied="$(psql_admin "$db" -tAc "SELECT name FROM schema_version WHERE version = $version")"
    if ((version <= recorded)); then
      [[ -n "$applied" ]] \
        || die "$db: sql/$name/$(basename "$file") is not applied, but later versions are (up to $recorded)"
      [[ "$applied" == "$(basename "$file" .sql)" ]] \
        || die "$db recorded version $version as $applied, but this checkout's is sql/$name/$(basename "$file")"
      continue
    fi
    log "$db: applying sql/$name/$(basename "$file")"
    # One transaction: the file and its record, or nothing of either. The
    # file goes through standard input: the postgres user may not be able to
    # read the working tree.
    { echo "SET ROLE $DB_USER;"; cat "$file"; echo
      echo "INSERT INTO schema_version (version, name) VALUES ($version, '$(basename "$file" .sql)');"
    } | psql_admin "$db" -1 -f - >/dev/null \
      || die "sql/$name/$(basename "$file") failed; $db stays at version $recorded, nothing of the file was applied"
    recorded=$version
  done <<<"$files"
}

# The tables of a database that hold rows, schema_version aside.
tables_with_rows() {
  psql_admin "$1" -tAc "SELECT string_agg(tablename, ' ' ORDER BY tablename) FROM pg_tables
    WHERE schemaname = 'public' AND tablename <> 'schema_version'
      AND (xpath('/row/n/text()', query_to_xml(format('SELECT count(*) AS n FROM %I', tablename),
                                               false, true, '')))[1]::text::bigint > 0"
}

# Loads sql/seed/<name>.sql into a database without rows, in one transaction.
seed_database() {
  local name="$1" db; db="$(dbname "$1")"
  local full; full="$(tables_with_rows "$db")"
  if [[ -n "$full" ]]; then
    log "$db has rows ($full): seed not loaded"
    return 0
  fi
  log "$db: loading the development seed sql/seed/$name.sql"
  { echo "SET ROLE $DB_USER;"; cat "$SQL_DIR/seed/$name.sql"; } | psql_admin "$db" -1 -f - >/dev/null \
    || die "loading sql/seed/$name.sql failed; $db is left without it"
}

# Creates the cluster when there is none and starts it.
bring_up() {
  chmod 700 "$STATE"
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
    init_cluster
  fi
  if ! pg_running; then
    log "starting the cluster on 127.0.0.1:$PORT"
    start_server
  fi
  as_pg "$PGBIN/pg_isready" -q -h "$DATA/socket" -p "$PORT" -t 30 || die "the cluster does not answer"
  write_dsn_files
  # Left by the versions of this script that reloaded on every change.
  rm -f "$STATE/schema-stamp"
}

# Creates the missing databases and applies the missing migrations; seeds
# the databases this call created unless HSVR_DB_SEED=0.
bring_up_databases() {
  ensure_role
  local name created
  for name in "${DATABASES[@]}"; do
    created="$(ensure_database "$(dbname "$name")")"
    migrate "$name"
    if [[ "$created" == new && "$SEED" != 0 ]]; then seed_database "$name"; fi
  done
  report_names_outside_code_page
  log "ready: port $PORT, state in $STATE"
}

# Names stored by builds that took any UTF-8 name cannot be sent in code
# page 949: their players see them with ? for what it lacks. Said at every
# start until they are renamed; a schema without the view (an older copy of
# sql/) has nothing to say.
report_names_outside_code_page() {
  local db; db="$(dbname character)"
  [[ "$(psql_admin "$db" -tAc "SELECT to_regclass('names_outside_code_page_949') IS NOT NULL")" == t ]] || return 0
  local locked; locked="$(psql_admin "$db" -tAc "SELECT count(*) FROM names_outside_code_page_949
                                                 WHERE held_in = 'charinfo' AND uhc_bytes IS NULL")"
  ((locked == 0)) || log "$locked characters have names that code page 949, the game clients' encoding," \
    "cannot hold: their players see ? for what it lacks until they are renamed (scripts/db/admin.sh check-names lists them)"
}

cmd_start() {
  bring_up
  bring_up_databases
}

cmd_seed() {
  load_state
  pg_running || die "the cluster is not running: scripts/db/cluster.sh start"
  local name
  for name in "${DATABASES[@]}"; do seed_database "$name"; done
}

# Asks before deleting what $1 describes; --yes answers for the operator.
confirm() {
  log "$1"
  ((YES)) && return 0
  [[ -t 0 ]] || die "not confirmed, nothing deleted: run it in a terminal to be asked, or pass --yes"
  local answer
  read -r -p "Type yes to go on: " answer
  [[ "$answer" == yes ]] || die "not confirmed, nothing deleted"
}

cmd_reload() {
  load_state
  [[ -n "$PORT" ]] || { cmd_start; return; }
  local name names=""
  for name in "${DATABASES[@]}"; do names+="$(dbname "$name") "; done
  local seed=""; [[ "$SEED" != 0 ]] && seed=" and the development seed"
  confirm "reload drops the databases ${names}of the cluster on port $PORT with every row in them, and makes them again from the migrations in $SQL_DIR$seed"
  bring_up
  for name in "${DATABASES[@]}"; do
    psql_admin postgres -c "DROP DATABASE IF EXISTS $(dbname "$name") WITH (FORCE)"
  done
  bring_up_databases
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
    local name db
    for name in "${DATABASES[@]}"; do
      db="$(dbname "$name")"
      echo "  $db: schema $(psql_admin "$db" -tAc "SELECT coalesce(string_agg(name, ', ' ORDER BY version), 'none')
                                                  FROM schema_version" 2>/dev/null || echo "not loaded")"
    done
  else
    echo "stopped: port $PORT, data $DATA, state $STATE"; return 1
  fi
}

cmd_destroy() {
  load_state
  [[ -n "$PORT" ]] || { log "no cluster"; return 0; }
  confirm "destroy stops the cluster on port $PORT and deletes its data folder $DATA (every database and row in it) and its state in $STATE (cluster.env, the .dsn files)"
  pg_running && as_pg "$PGBIN/pg_ctl" -D "$DATA/pgdata" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$DATA"
  rm -f "$STATE"/cluster.env "$STATE"/schema-stamp "$STATE"/*.dsn "$STATE"/.initialized-*
  log "destroyed"
}

args=()
for arg in "$@"; do
  case "$arg" in
    --yes) YES=1 ;;
    *) args+=("$arg") ;;
  esac
done
set -- "${args[@]}"

usage() { sed -n '6,18p' "$0" | sed 's/^# \{0,1\}//'; }

# One command that changes the cluster at a time per state folder: two
# starts at once would both apply a migration.
lock_state() {
  mkdir -p "$STATE"
  exec 9>>"$STATE/.lock"
  flock 9
}

case "${1:-}" in
  start) lock_state; cmd_start ;;
  seed) lock_state; cmd_seed ;;
  stop) lock_state; cmd_stop ;;
  status) cmd_status ;;
  reload) lock_state; cmd_reload ;;
  destroy) lock_state; cmd_destroy ;;
  psql)
    load_state; [[ -n "${2:-}" ]] || die "usage: $0 psql DATABASE"
    shift 2>/dev/null; db="$(dbname "$1")"; shift
    PGPASSWORD="$(cat "$STATE/password")" exec "$PSQL" -X -h 127.0.0.1 -p "$PORT" -U "$DB_USER" -d "$db" "$@" ;;
  -h|--help|help) usage ;;
  *) usage >&2; exit 2 ;;
esac
