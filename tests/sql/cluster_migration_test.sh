#!/usr/bin/env bash
# Schema migrations, the seed and the operator tool on a cluster of their own
# (own state folder, own copy of sql/, ports from 26429): an operator's rows
# survive restarts, a seed switch and a new migration; a failing migration
# leaves its database at the version before, with its data; a database newer
# than the checkout, or whose applied file the checkout names otherwise,
# refuses to start; the seed never goes over rows; reload
# and destroy ask first; a database loaded before versions were recorded is
# taken as the first version. Destroys its cluster at the end.
set -euo pipefail
ROOT="$1"
WORK="$(mktemp -d /tmp/hsvr-migration-test.XXXXXX)"
export HSVR_DB_DIR="$WORK/state" HSVR_DB_PORT=26429 HSVR_SQL_DIR="$WORK/sql"
cp -r "$ROOT/sql" "$WORK/sql"
# The test adds migrations of its own from 0002 on: its copy starts at the first.
find "$WORK/sql" -name '[0-9][0-9][0-9][0-9]_*.sql' ! -name '0001_*' -delete
CLUSTER="$ROOT/scripts/db/cluster.sh"
ADMIN="$ROOT/scripts/db/admin.sh"
cleanup() { "$CLUSTER" destroy --yes >/dev/null 2>&1 || true; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
q() { "$CLUSTER" psql "$1" -tAc "$2"; }
# start NAME [VAR=VALUE...]: a start whose messages land in $WORK/NAME.log.
start() {
  local name="$1"; shift
  env "$@" "$CLUSTER" start 2>"$WORK/$name.log" || { cat "$WORK/$name.log" >&2; fail "start $name"; }
}
versions() { q "$1" "SELECT string_agg(name, ',' ORDER BY version) FROM schema_version"; }

# What the operator added below, one line per database.
operator_rows() {
  q global "SELECT string_agg(sid || ' ' || name, ',' ORDER BY sid) FROM serverinfo"
  q global "SELECT string_agg(aid || ' ' || status, ',' ORDER BY aid) FROM secondpw"
  q ipinfo "SELECT string_agg(mapname || ' ' || zsid || ' ' || map_type, ',') FROM MapInfo"
  q character "SELECT string_agg(name || ' ' || last_map || ' ' || last_x, ',') FROM charinfo"
}
EXPECTED="10 Realm
5000001 1
prontera 10 8
Operator prontera 11"
expect_operator_rows() {
  local got; got="$(operator_rows)"
  [[ "$got" == "$EXPECTED" ]] || fail "$1: the operator's rows are
$got
instead of
$EXPECTED"
}

# A deployment: schema only, then the operator's rows through the tool.
start first HSVR_DB_SEED=0
grep -q "creating cluster" "$WORK/first.log" || fail "the first start did not create the cluster"
for db in global ipinfo characterlog character; do
  [[ "$(versions "$db")" == 0001_initial ]] || fail "$db is at $(versions "$db") after the first start"
done
[[ "$(q global "SELECT count(*) FROM serverinfo")" == 0 ]] || fail "HSVR_DB_SEED=0 loaded the seed"
"$ADMIN" add-server 10 zone 10.0.0.5 6900 0 Realm >/dev/null
"$ADMIN" add-map 10 prontera >/dev/null
"$ADMIN" update-map prontera 10 8 >/dev/null
printf '%s\n' 4321 | "$ADMIN" add-account 5000001 --code >/dev/null
gid="$("$ADMIN" add-character 5000001 0 Operator 0 prontera 10 20 | sed -n 's/.*(GID \([0-9]*\)).*/\1/p')"
"$ADMIN" update-character "$gid" prontera 11 21 >/dev/null
expect_operator_rows "after adding them"

# What the run command does, a seed switch and a restart of a stopped cluster.
start plain
expect_operator_rows "after a plain start"
start seeded HSVR_DB_SEED=1
expect_operator_rows "after a start with the seed switched on"
"$CLUSTER" stop 2>/dev/null
start restarted
expect_operator_rows "after a stop and a start"
if grep -qE "creating|loading|applying" "$WORK"/{plain,seeded,restarted}.log; then
  cat "$WORK"/{plain,seeded,restarted}.log >&2; fail "a start of a current cluster changed something"
fi

# A new migration: applied once, in its own transaction, around the rows.
cat >"$WORK/sql/character/0002_note.sql" <<'SQL'
ALTER TABLE charinfo ADD COLUMN note text NOT NULL DEFAULT 'none';
SQL
start migrated
grep -q "applying sql/character/0002_note.sql" "$WORK/migrated.log" || fail "0002 was not applied"
[[ "$(versions character)" == 0001_initial,0002_note ]] || fail "character is at $(versions character)"
[[ "$(q character "SELECT note FROM charinfo WHERE gid = $gid")" == none ]] || fail "the new column is missing"
expect_operator_rows "after a new migration"
start again
! grep -q applying "$WORK/again.log" || fail "a migration was applied twice"

# A failing migration: nothing of it stays, the database keeps version 2.
cat >"$WORK/sql/character/0003_broken.sql" <<'SQL'
ALTER TABLE charinfo ADD COLUMN half integer;
UPDATE charinfo SET last_x = 0;
SELECT no_such_function();
SQL
if "$CLUSTER" start 2>"$WORK/broken.log"; then fail "a start with a failing migration succeeded"; fi
grep -q "0003_broken.sql failed; hsvr_character stays at version 2" "$WORK/broken.log" \
  || { cat "$WORK/broken.log" >&2; fail "the failure does not say where the database stays"; }
[[ "$(versions character)" == 0001_initial,0002_note ]] || fail "character is at $(versions character)"
[[ -z "$(q character "SELECT 1 FROM information_schema.columns WHERE table_name = 'charinfo'
                      AND column_name = 'half'")" ]] || fail "half of the failing migration stayed"
expect_operator_rows "after a failing migration"
rm "$WORK/sql/character/0003_broken.sql"

# A checkout older than the database refuses and changes nothing.
mv "$WORK/sql/character/0002_note.sql" "$WORK/0002_note.sql"
if "$CLUSTER" start 2>"$WORK/older.log"; then fail "an older checkout started"; fi
grep -q "hsvr_character is at schema version 2, newer than this checkout's 1" "$WORK/older.log" \
  || { cat "$WORK/older.log" >&2; fail "the refusal does not say why"; }
[[ "$(versions character)" == 0001_initial,0002_note ]] || fail "the refusal changed the versions"
expect_operator_rows "after the refusal of an older checkout"
# So does one whose file of an applied version has another name.
mv "$WORK/0002_note.sql" "$WORK/sql/character/0002_other.sql"
if "$CLUSTER" start 2>"$WORK/renamed.log"; then fail "a checkout with another 0002 started"; fi
grep -q "hsvr_character recorded version 2 as 0002_note, but this checkout's is sql/character/0002_other.sql" \
  "$WORK/renamed.log" || { cat "$WORK/renamed.log" >&2; fail "the refusal does not name both files"; }
mv "$WORK/sql/character/0002_other.sql" "$WORK/sql/character/0002_note.sql"

# The seed goes into databases without rows only.
"$CLUSTER" seed 2>"$WORK/seed.log"
grep -q "hsvr_global has rows (secondpw serverinfo): seed not loaded" "$WORK/seed.log" \
  || { cat "$WORK/seed.log" >&2; fail "seed did not skip the global database"; }
expect_operator_rows "after seed over databases with rows"
"$ADMIN" remove-map prontera >/dev/null
"$CLUSTER" seed 2>/dev/null
[[ "$(q ipinfo "SELECT count(*) FROM MapInfo WHERE mapname = 'town01'")" == 1 ]] \
  || fail "seed did not load the emptied map table"
[[ "$(q global "SELECT count(*) FROM serverinfo")" == 1 ]] || fail "seed went over the server rows"
"$ADMIN" remove-map town01 >/dev/null
"$ADMIN" add-map 10 prontera 8 >/dev/null
q ipinfo "DELETE FROM MapInfo WHERE mapname <> 'prontera'" >/dev/null

# reload and destroy ask; without a terminal and without --yes they refuse.
for command in reload destroy; do
  if "$CLUSTER" "$command" </dev/null 2>"$WORK/$command.log"; then fail "$command went on unasked"; fi
  grep -q "not confirmed, nothing deleted" "$WORK/$command.log" || fail "$command does not say it refused"
  grep -q "every" "$WORK/$command.log" || fail "$command does not say what it would delete"
  expect_operator_rows "after a refused $command"
done

# A database loaded before versions were recorded is taken as version 1.
q ipinfo "DROP TABLE schema_version" >/dev/null
start adopted
grep -q "hsvr_ipinfo was loaded before schema versions were recorded" "$WORK/adopted.log" \
  || { cat "$WORK/adopted.log" >&2; fail "the older database was not adopted"; }
[[ "$(versions ipinfo)" == 0001_initial ]] || fail "ipinfo is at $(versions ipinfo)"
expect_operator_rows "after adopting an older database"

# reload --yes makes the databases anew, seeded, at the checkout's versions.
"$CLUSTER" reload --yes 2>/dev/null
[[ "$(versions character)" == 0001_initial,0002_note ]] || fail "reload left character at $(versions character)"
[[ "$(q character "SELECT count(*) FROM charinfo WHERE name IN ('Aldric', 'Operator')")" == 1 ]] \
  || fail "reload did not make the seeded databases anew"
echo "cluster migrations: all checks passed"
