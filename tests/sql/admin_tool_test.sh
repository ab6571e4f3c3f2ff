#!/usr/bin/env bash
# scripts/db/admin.sh on a cluster of its own (own state folder, schema only,
# ports from 26529): each command's answer (one plain line, or "refused" with
# the reason and exit code 1, or the usage with exit code 2) and what it left
# in the database. Destroys its cluster at the end.
set -uo pipefail
ROOT="$1"
WORK="$(mktemp -d /tmp/hsvr-admin-test.XXXXXX)"
export HSVR_DB_DIR="$WORK/state" HSVR_DB_PORT=26529 HSVR_DB_SEED=0
CLUSTER="$ROOT/scripts/db/cluster.sh"
ADMIN="$ROOT/scripts/db/admin.sh"
cleanup() { "$CLUSTER" destroy --yes >/dev/null 2>&1 || true; rm -rf "$WORK"; }
trap cleanup EXIT
failures=0
q() { "$CLUSTER" psql "$1" -tAc "$2"; }

"$CLUSTER" start 2>"$WORK/start.log" || { cat "$WORK/start.log"; echo "FAIL: start"; exit 1; }

# expect EXIT TEXT ARGUMENT...: admin.sh ARGUMENT... exits with EXIT and prints TEXT (a part of it).
# Its standard input is the line $INPUT (empty when not set).
expect() {
  local want_rc="$1" want="$2"; shift 2
  local out rc
  out="$("$ADMIN" "$@" <<<"${INPUT-}" 2>&1)"; rc=$?
  if [[ "$rc" != "$want_rc" || "$out" != *"$want"* ]]; then
    echo "FAIL: admin.sh $*: exit $rc, printed:"; echo "$out"; echo "expected exit $want_rc and: $want"
    failures=$((failures + 1))
  fi
}

expect 0 "added server 10: zone server Realm at 10.0.0.5:6900" add-server 10 zone 10.0.0.5 6900 0 Realm
expect 1 "refused: server 10 exists already" add-server 10 3 10.0.0.5 6900 0 Realm
expect 2 "unknown server kind 'castle'" add-server 11 castle 10.0.0.5 6900 0 Keep
expect 1 "refused: a port is 0 to 65535" add-server 11 account 10.0.0.5 70000 0 Keep
expect 1 "refused: there is no server 99" update-server 99 zone 10.0.0.5 6900 0 Realm
expect 0 "updated server 10: character server Lobby2 at 10.0.0.6:6901, answers to server 1, other servers reach it at 10.0.0.6:6902" \
  update-server 10 character 10.0.0.6 6901 1 Lobby2 10.0.0.6 6902
expect 0 "added map Town'1 on zone server 10 (type 0)" add-map 10 "Town'1"
expect 1 "refused: a map named TOWN'1 exists already" add-map 10 "TOWN'1"
expect 0 "updated map Town'1: zone server 12, type 8" update-map "town'1" 12 8
expect 1 "refused: there is no map nosuch" remove-map nosuch
# The second password comes on standard input only: a code on the command
# line is refused before it reaches the database.
expect 2 "read from standard input" add-account 5000001 4321
expect 2 "read from standard input" update-account 5000001 4321
INPUT=12a4 expect 1 "refused: a second password is four digits" add-account 5000001 --code
expect 1 "refused: a second password is four digits" add-account 5000001 --code
INPUT=4321 expect 0 "added account 5000001 with a second password" add-account 5000001 --code
# code_is AID CODE|none: the account's stored hash matches CODE (none: no code, status 0).
code_is() {
  local got; got="$(q global "SELECT CASE WHEN code_hash IS NULL THEN 'none ' || status
      WHEN code_hash = crypt('$2', code_hash) THEN '$2 ' || status ELSE 'other ' || status END
    FROM secondpw WHERE aid = $1")"
  local want="$2 1"; [[ "$2" == none ]] && want="none 0"
  [[ "$got" == "$want" ]] || { echo "FAIL: account $1 holds '$got', expected '$want'"; failures=$((failures + 1)); }
}
code_is 5000001 4321
expect 1 "refused: account 5000001 exists already" add-account 5000001
INPUT=8642 expect 0 "updated account 5000001: a new second password" update-account 5000001 --code
code_is 5000001 8642
expect 0 "updated account 5000001: no second password" update-account 5000001 none
code_is 5000001 none
INPUT=1234 expect 1 "refused: there is no account 5000002" update-account 5000002 --code
expect 0 "added character Op'1 (GID" add-character 5000001 0 "Op'1" 0 "Town'1" 1 2
expect 1 "refused: account 5000001 has a character in slot 0" add-character 5000001 0 Other 0 town 1 2
expect 1 "refused: the name OP'1 is taken" add-character 5000002 0 "OP'1" 0 town 1 2
expect 2 "'x' is not a number" add-character 5000001 x Op 0 town 1 2
# Names are given in UTF-8 and must fit the clients' code page 949 in 23 bytes.
expect 0 "added character 홍길동 (GID" add-character 5000001 1 "홍길동" 0 town 1 2
expect 1 "refused: the name 😀 holds a character that code page 949" add-character 5000001 2 "😀" 0 town 1 2
expect 1 "refused: the name 가나다라마바사아자차카타 takes 24 bytes" add-character 5000001 2 "가나다라마바사아자차카타" 0 town 1 2
[[ "$(q character "SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM charinfo WHERE aid = 5000001 AND slot = 1")" \
   == ed998deab8b8eb8f99 ]] || { echo "FAIL: the Hangul name is not stored as its UTF-8"; failures=$((failures + 1)); }
expect 1 "refused: there is no character 2000000000" remove-character 2000000000
expect 2 "unknown command 'frobnicate'" frobnicate
expect 0 "update-character GID MAP X Y" --help

gid="$(q character "SELECT gid FROM charinfo WHERE name = 'Op''1'")"
expect 0 "moved character $gid (Op'1) to field 7,8" update-character "$gid" field 7 8
expect 0 "removed character $gid (Op'1); a copy stays in charinfo_deleted" remove-character "$gid"
gid="$(q character "SELECT gid FROM charinfo WHERE aid = 5000001 AND slot = 1")"
expect 0 "removed character $gid (홍길동)" remove-character "$gid"
expect 0 "removed server 10 (Lobby2)" remove-server 10
expect 0 "removed account 5000001" remove-account 5000001

# What the commands left behind.
got="$(q global "SELECT count(*) FROM serverinfo") $(q global "SELECT count(*) FROM secondpw")
$(q ipinfo "SELECT mapname || ' ' || zsid || ' ' || map_type FROM MapInfo")
$(q character "SELECT count(*) FROM charinfo") $(q character "SELECT string_agg(name || ' ' || aid, ', ' ORDER BY gid) FROM charinfo_deleted")"
want="0 0
Town'1 12 8
0 Op'1 5000001, 홍길동 5000001"
[[ "$got" == "$want" ]] || { echo "FAIL: the database holds"; echo "$got"; echo "instead of"; echo "$want"; failures=$((failures + 1)); }

# The list names the kinds.
"$ADMIN" add-server 20 zone 10.0.0.9 6900 0 Far >/dev/null
expect 0 "zone" list servers

# Names stored by builds that took any UTF-8 name: code page 949 (UHC), what
# the server's connections speak, cannot hold é. The account's list still
# reads, showing ? for it, until the character is renamed.
list_read() {  # the account's list as the server reads it, the names in hex
  PGCLIENTENCODING=UHC "$CLUSTER" psql character -tAc \
    "SELECT string_agg(encode(convert_to(name, 'UTF8'), 'hex') || ' ' || name, ', ') FROM usp_hsvr_chr_get3($1)" 2>&1
}
expect 0 "every name fits code page 949" check-names
old_gid="$(q character "SELECT admin_add_character(5000003, 0, 'café', 0, 'town', 1, 2)")"
gone_gid="$(q character "SELECT admin_add_character(5000003, 1, 'Gone😀', 0, 'town', 1, 2)")"
q character "SELECT DeleteCharInfo($gone_gid)" >/dev/null
q character "SELECT admin_add_character(5000003, 2, '가나다라마바사아자차카타', 0, 'town', 1, 2)" >/dev/null
q character "SELECT admin_add_character(5000003, 3, 'Taken', 0, 'town', 1, 2)" >/dev/null
listed="$(list_read 5000003)"
[[ "$listed" == "6361663f caf?, "* ]] \
  || { echo "FAIL: the list of an account with a name outside code page 949 reads: $listed"; failures=$((failures + 1)); }
[[ "$(q character "SELECT name FROM charinfo WHERE gid = $old_gid")" == café ]] \
  || { echo "FAIL: listing the name changed the stored one"; failures=$((failures + 1)); }
# Under a caller's EUC-KR encoding (which has no é either) the tool still speaks UTF-8.
PGCLIENTENCODING=EUC_KR expect 0 "1 characters have names code page 949 cannot hold (their players see ? for what it lacks), 1 take more than 23 bytes in it (the clients see them cut), 1 deleted ones are kept" check-names
names="$(PGCLIENTENCODING=EUC_KR "$ADMIN" check-names 2>&1)"
for row in "charinfo *| *$old_gid *| *5000003 *| *0 *| *café *| *not in code page 949" \
           "charinfo *| *[0-9]+ *| *5000003 *| *2 *| *가나다라마바사아자차카타 *| *24 bytes" \
           "charinfo_deleted *| *$gone_gid *| *5000003 *| *1 *| *Gone😀 *| *not in code page 949"; do
  grep -Eq "$row" <<<"$names" || { echo "FAIL: check-names does not list /$row/:"; echo "$names"; failures=$((failures + 1)); }
done
start_says() { "$CLUSTER" start 2>&1 | grep -q "1 characters have names that code page 949.*cannot hold: their players see ? for what it lacks"; }
start_says || { echo "FAIL: start does not name the locked-out characters"; failures=$((failures + 1)); }
# The fix: the operator renames; refused names change nothing.
expect 1 "refused: the name cafè holds a character that code page 949" rename-character "$old_gid" "cafè"
expect 1 "refused: the name TAKEN is taken" rename-character "$old_gid" TAKEN
expect 1 "refused: the name 가나다라마바사아자차카타 takes 24 bytes" rename-character "$old_gid" "가나다라마바사아자차카타"
expect 1 "refused: a name is 1 to 23 characters without control characters" rename-character "$old_gid" $'ca\tfe'
expect 1 "refused: there is no character 2000000000" rename-character 2000000000 cafe
PGCLIENTENCODING=EUC_KR expect 0 "renamed character $old_gid (café) to 카페" rename-character "$old_gid" "카페"
[[ "$(list_read 5000003)" == "ecb9b4ed8e98 "* ]] \
  || { echo "FAIL: after the rename the list reads: $(list_read 5000003)"; failures=$((failures + 1)); }
[[ "$(q character "SELECT renames_left FROM charinfo WHERE gid = $old_gid")" == 1 ]] \
  || { echo "FAIL: the operator's rename took one of the player's"; failures=$((failures + 1)); }
expect 0 "0 characters have names code page 949 cannot hold" check-names
! start_says || { echo "FAIL: start still names locked-out characters after the rename"; failures=$((failures + 1)); }

((failures == 0)) || { echo "$failures checks failed"; exit 1; }
echo "admin tool: all checks passed"
