#!/usr/bin/env bash
# Operator tool for the private cluster's data: servers, maps, accounts and
# characters without writing SQL. Every value travels as a psql variable and
# is quoted by psql (:'name'), so names with quotes are stored as given; names
# are read and printed as UTF-8 (what a terminal gives), whatever the locale
# or PGCLIENTENCODING of the caller. Each
# command says in one line what it did, or why it was refused (exit code 1;
# 2 for a command line it does not understand).
#
# Servers (global database):
#   add-server SID KIND IP PORT OWNER NAME [IP2 PORT2]
#   update-server SID KIND IP PORT OWNER NAME [IP2 PORT2]   every field anew
#   remove-server SID
#       KIND: account (or 1), character (2), zone (3). OWNER: the SID of the
#       server this one answers to (0: none). IP2 PORT2: the address other
#       servers use (a character server's zone listener; for the account
#       server, the address the account link connects to).
# Maps (ipinfo database):
#   add-map ZSID NAME [TYPE]        ZSID: the zone server running it; TYPE 8:
#                                   characters found there go back to their restart map
#   update-map NAME ZSID [TYPE]
#   remove-map NAME
# Accounts (global database; an account's second-password state):
#   add-account AID [--code]        --code: with a four-digit second password,
#                                   read from standard input (one line)
#   update-account AID --code|none  give the account a new code (from standard
#                                   input), or none
#   remove-account AID
# Characters (character database):
#   add-character AID SLOT NAME JOB MAP X Y
#   update-character GID MAP X Y    move it: where it stands
#   rename-character GID NAME       give it a new name (the player's renames are kept)
#   remove-character GID            delete it (a copy stays in charinfo_deleted)
#   check-names                     characters whose names code page 949, the
#                                   game clients' encoding, cannot hold: their
#                                   players see ? for what it lacks until renamed
# Listing:
#   list [servers|maps|accounts|characters]   everything, or one kind
#   --help                                     this text
#
# The cluster must be running (scripts/db/cluster.sh start).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CLUSTER="$ROOT/scripts/db/cluster.sh"
# psql would otherwise take the encoding of the caller's locale or
# environment (ko_KR.EUC-KR, say) and store other text than was typed.
export PGCLIENTENCODING=UTF8

usage() { sed -n '9,39p' "$0" | sed 's/^# \{0,1\}//'; }
bad_usage() { echo "admin: $*" >&2; echo "see: $0 --help" >&2; exit 2; }
refuse() { echo "admin: refused: $*" >&2; exit 1; }

is_int() { [[ "$1" =~ ^-?[0-9]{1,10}$ ]]; }
need_ints() {  # need_ints "what" value ...
  local what="$1"; shift
  local v; for v in "$@"; do is_int "$v" || bad_usage "$what: '$v' is not a number"; done
}

kind_number() {
  case "${1,,}" in
    account|1) echo 1 ;;
    character|2) echo 2 ;;
    zone|3) echo 3 ;;
    *) bad_usage "unknown server kind '$1': account (1), character (2) or zone (3)" ;;
  esac
}
kind_name() { case "$1" in 1) echo account ;; 2) echo character ;; 3) echo zone ;; *) echo "kind $1" ;; esac; }

# Runs statements read from standard input on one database with the
# variables given (-v name=value ...); the rows it prints land in $OUT, its
# complaint in $ERR. psql interpolates :'var' only in what it reads.
OUT=""; ERR=""
sql() {
  local db="$1"; shift
  local err; err="$(mktemp)"
  if OUT="$("$CLUSTER" psql "$db" -X -q -tA -v ON_ERROR_STOP=1 "$@" 2>"$err")"; then
    ERR=""; rm -f "$err"; return 0
  fi
  ERR="$(sed -n 's/^.*\(ERROR\|FATAL\): *//p' "$err" | head -1)"
  [[ -n "$ERR" ]] || ERR="$(head -1 "$err")"
  rm -f "$err"
  return 1
}

# The database's complaint in the operator's words.
explain() {
  case "$ERR" in
    *serverinfo_pkey*) echo "server $1 exists already (update-server changes it)" ;;
    *mapinfo_name_unique*) echo "a map named $1 exists already, in any letter case" ;;
    *secondpw_pkey*) echo "account $1 exists already (update-account changes it)" ;;
    *serverinfo_kind_check*) echo "the kind must be account, character or zone" ;;
    *serverinfo_port*check*) echo "a port is 0 to 65535" ;;
    *serverinfo_sid_check*|*secondpw_aid_check*) echo "an id is a positive number" ;;
    *"value too long"*) echo "a value is too long ($ERR)" ;;
    *"out of range for type integer"*) echo "a number is too large" ;;
    *"could not connect"*|*"Connection refused"*|*"No such file"*)
      echo "the database does not answer; start it with scripts/db/cluster.sh start" ;;
    *) echo "$ERR" ;;
  esac
}

server_text() {  # kind ip port owner name ip2 port2
  local text="$(kind_name "$1") server $5 at $2:$3"
  [[ "$4" != 0 ]] && text+=", answers to server $4"
  [[ -n "$6" ]] && text+=", other servers reach it at $6:$7"
  echo "$text"
}

cmd_server() {  # add|update SID KIND IP PORT OWNER NAME [IP2 PORT2]
  local verb="$1"; shift
  (($# == 6 || $# == 8)) || bad_usage "$verb-server SID KIND IP PORT OWNER NAME [IP2 PORT2]"
  local sid="$1" kind; kind="$(kind_number "$2")"
  local ip="$3" port="$4" owner="$5" name="$6" ip2="${7:-}" port2="${8:-0}"
  need_ints "$verb-server" "$sid" "$port" "$owner" "$port2"
  local vars=(-v sid="$sid" -v kind="$kind" -v ip="$ip" -v port="$port" -v owner="$owner"
              -v name="$name" -v ip2="$ip2" -v port2="$port2")
  if [[ "$verb" == add ]]; then
    sql global "${vars[@]}" <<<"SELECT admin_add_server(:'sid', :'kind', :'ip', :'port', :'owner', :'name', :'ip2', :'port2')" \
      || refuse "$(explain "$sid")"
    echo "added server $sid: $(server_text "$kind" "$ip" "$port" "$owner" "$name" "$ip2" "$port2")"
  else
    sql global "${vars[@]}" <<<"UPDATE serverinfo SET kind = :'kind', ip = :'ip', port = :'port', owner = :'owner',
        name = :'name', ip2 = :'ip2', port2 = :'port2' WHERE sid = :'sid' RETURNING sid" \
      || refuse "$(explain "$sid")"
    [[ -n "$OUT" ]] || refuse "there is no server $sid (add-server adds it)"
    echo "updated server $sid: $(server_text "$kind" "$ip" "$port" "$owner" "$name" "$ip2" "$port2")"
  fi
}

cmd_remove_server() {
  (($# == 1)) || bad_usage "remove-server SID"
  need_ints remove-server "$1"
  sql global -v sid="$1" <<<"DELETE FROM serverinfo WHERE sid = :'sid' RETURNING name" \
    || refuse "$(explain "$1")"
  [[ -n "$OUT" ]] || refuse "there is no server $1"
  echo "removed server $1 ($OUT)"
}

cmd_map() {  # add ZSID NAME [TYPE] | update NAME ZSID [TYPE]
  local verb="$1"; shift
  local zsid name
  if [[ "$verb" == add ]]; then
    (($# == 2 || $# == 3)) || bad_usage "add-map ZSID NAME [TYPE]"
    zsid="$1"; name="$2"
  else
    (($# == 2 || $# == 3)) || bad_usage "update-map NAME ZSID [TYPE]"
    name="$1"; zsid="$2"
  fi
  local type="${3:-0}"
  need_ints "$verb-map" "$zsid" "$type"
  if [[ "$verb" == add ]]; then
    sql ipinfo -v zsid="$zsid" -v name="$name" -v type="$type" \
      <<<"SELECT admin_add_map(:'zsid', :'name', :'type')" || refuse "$(explain "$name")"
    echo "added map $name on zone server $zsid (type $type)"
  else
    sql ipinfo -v zsid="$zsid" -v name="$name" -v type="$type" \
      <<<"UPDATE MapInfo SET zsid = :'zsid', map_type = :'type' WHERE lower(mapname) = lower(:'name')
          RETURNING mapname" || refuse "$(explain "$name")"
    [[ -n "$OUT" ]] || refuse "there is no map $name (add-map adds it)"
    echo "updated map $OUT: zone server $zsid, type $type"
  fi
}

cmd_remove_map() {
  (($# == 1)) || bad_usage "remove-map NAME"
  sql ipinfo -v name="$1" <<<"DELETE FROM MapInfo WHERE lower(mapname) = lower(:'name') RETURNING mapname" \
    || refuse "$(explain "$1")"
  [[ -n "$OUT" ]] || refuse "there is no map $1"
  echo "removed map $OUT"
}

# The second password comes on standard input, never on the command line
# (which every user of the machine can read in /proc); a terminal is asked
# without echo. It reaches psql inside the script psql reads, for the same
# reason, so it must be the four digits it is checked to be.
read_code() {
  local code=""
  if [[ -t 0 ]]; then
    read -r -s -p "second password (four digits): " code || true; echo >&2
  else
    IFS= read -r code || true
  fi
  [[ "$code" =~ ^[0-9]{4}$ ]] || refuse "a second password is four digits on standard input, not '$code'"
  CODE="$code"
}

cmd_add_account() {
  (($# == 1)) || [[ $# == 2 && "$2" == --code ]] \
    || bad_usage "add-account AID [--code] (the code is read from standard input)"
  need_ints add-account "$1"
  CODE=""; [[ $# == 1 ]] || read_code
  sql global -v aid="$1" <<<"\\set code '$CODE'
SELECT admin_add_account(:'aid', :'code')" || refuse "$(explain "$1")"
  if [[ -n "$CODE" ]]; then
    echo "added account $1 with a second password"
  else
    echo "added account $1 without a second password"
  fi
}

cmd_update_account() {
  (($# == 2)) && [[ "$2" == --code || "$2" == none ]] \
    || bad_usage "update-account AID --code|none (the code is read from standard input)"
  need_ints update-account "$1"
  CODE=""; [[ "$2" == none ]] || read_code
  sql global -v aid="$1" <<<"\\set code '$CODE'
UPDATE secondpw SET
        code_hash = CASE WHEN :'code' = '' THEN NULL ELSE crypt(:'code', gen_salt('bf')) END,
        status = CASE WHEN :'code' = '' THEN 0 ELSE 1 END, changed_at = now()
      WHERE aid = :'aid' RETURNING aid" || refuse "$(explain "$1")"
  [[ -n "$OUT" ]] || refuse "there is no account $1 (add-account adds it)"
  if [[ -n "$CODE" ]]; then
    echo "updated account $1: a new second password"
  else
    echo "updated account $1: no second password"
  fi
}

cmd_remove_account() {
  (($# == 1)) || bad_usage "remove-account AID"
  need_ints remove-account "$1"
  sql global -v aid="$1" <<<"DELETE FROM secondpw WHERE aid = :'aid' RETURNING aid" || refuse "$(explain "$1")"
  [[ -n "$OUT" ]] || refuse "there is no account $1"
  echo "removed account $1 (its characters stay; remove-character removes them)"
}

# The server hands names to the game clients in code page 949, in a field of
# 24 bytes: a name it cannot convert would fail the account's whole character
# list, and a longer one would be cut.
check_client_name() {
  sql character -v name="$1" <<<"SELECT octet_length(convert_to(:'name', 'UHC'))" \
    || refuse "the name $1 holds a character that code page 949, the game clients' encoding, does not have"
  ((OUT <= 23)) || refuse "the name $1 takes $OUT bytes in code page 949, the game clients' encoding; at most 23 fit"
}

cmd_add_character() {
  (($# == 7)) || bad_usage "add-character AID SLOT NAME JOB MAP X Y"
  local aid="$1" slot="$2" name="$3" job="$4" map="$5" x="$6" y="$7"
  need_ints add-character "$aid" "$slot" "$job" "$x" "$y"
  check_client_name "$name"
  if ! sql character -v aid="$aid" -v slot="$slot" -v name="$name" -v job="$job" -v map="$map" \
        -v x="$x" -v y="$y" <<<"SELECT admin_add_character(:'aid', :'slot', :'name', :'job', :'map', :'x', :'y')"; then
    case "$ERR" in
      *"(code 0)"*) refuse "the name $name is taken, in any letter case" ;;
      *"(code -1)"*) refuse "account $aid has a character in slot $slot" ;;
      *"(code -2)"*) refuse "a name is 1 to 23 characters without control characters, a slot 0 or more, a map name at most 15 characters" ;;
      *) refuse "$(explain "$name")" ;;
    esac
  fi
  echo "added character $name (GID $OUT) to account $aid in slot $slot, at $map $x,$y"
}

cmd_update_character() {
  (($# == 4)) || bad_usage "update-character GID MAP X Y"
  need_ints update-character "$1" "$3" "$4"
  sql character -v gid="$1" -v map="$2" -v x="$3" -v y="$4" \
    <<<"UPDATE charinfo SET last_map = :'map', last_x = :'x', last_y = :'y' WHERE gid = :'gid' RETURNING name" \
    || refuse "$(explain "$1")"
  [[ -n "$OUT" ]] || refuse "there is no character $1"
  echo "moved character $1 ($OUT) to $2 $3,$4"
}

# An operator's rename, for a name the clients cannot be given: it leaves the
# player's own renames (renames_left) as they were.
cmd_rename_character() {
  (($# == 2)) || bad_usage "rename-character GID NAME"
  local gid="$1" name="$2"
  need_ints rename-character "$gid"
  check_client_name "$name"
  sql character -v name="$name" <<<"SELECT hsvr_valid_name(:'name')" || refuse "$(explain "$name")"
  [[ "$OUT" == t ]] || refuse "a name is 1 to 23 characters without control characters"
  if ! sql character -v gid="$gid" -v name="$name" <<<"WITH old AS (SELECT gid, name FROM charinfo WHERE gid = :'gid' FOR UPDATE)
        UPDATE charinfo SET name = :'name' FROM old WHERE charinfo.gid = old.gid RETURNING old.name"; then
    case "$ERR" in
      *charinfo_name_unique*) refuse "the name $name is taken, in any letter case" ;;
      *) refuse "$(explain "$gid")" ;;
    esac
  fi
  [[ -n "$OUT" ]] || refuse "there is no character $gid"
  echo "renamed character $gid ($OUT) to $name"
}

# Lists the names the clients cannot be given whole; changes nothing.
cmd_check_names() {
  (($# == 0)) || bad_usage "check-names"
  sql character <<<"SELECT count(*) FILTER (WHERE held_in = 'charinfo' AND uhc_bytes IS NULL),
                           count(*) FILTER (WHERE held_in = 'charinfo' AND uhc_bytes IS NOT NULL),
                           count(*) FILTER (WHERE held_in = 'charinfo_deleted')
                      FROM names_outside_code_page_949" || refuse "$(explain "")"
  local locked cut deleted
  IFS='|' read -r locked cut deleted <<<"$OUT"
  if ((locked + cut + deleted == 0)); then
    echo "every name fits code page 949, the game clients' encoding"
    return 0
  fi
  echo "$locked characters have names code page 949 cannot hold (their players see ? for what it lacks)," \
       "$cut take more than 23 bytes in it (the clients see them cut), $deleted deleted ones are" \
       "kept as they are; rename-character GID NAME renames a character"
  show "Names outside code page 949 (character)" character \
    "SELECT held_in, gid, aid, slot, name,
            CASE WHEN uhc_bytes IS NULL THEN 'not in code page 949' ELSE uhc_bytes || ' bytes' END AS problem
       FROM names_outside_code_page_949 ORDER BY held_in, aid, slot, gid"
}

cmd_remove_character() {
  (($# == 1)) || bad_usage "remove-character GID"
  need_ints remove-character "$1"
  sql character -v gid="$1" <<<"SELECT name FROM charinfo WHERE gid = :'gid'" || refuse "$(explain "$1")"
  [[ -n "$OUT" ]] || refuse "there is no character $1"
  local name="$OUT"
  sql character -v gid="$1" <<<"SELECT DeleteCharInfo(:'gid')" || refuse "$(explain "$1")"
  echo "removed character $1 ($name); a copy stays in charinfo_deleted"
}

show() {  # show TITLE DB QUERY
  echo "$1"
  "$CLUSTER" psql "$2" -X -q -P footer=off -v ON_ERROR_STOP=1 -c "$3" \
    || refuse "the database does not answer; start it with scripts/db/cluster.sh start"
}

cmd_list() {
  local what="${1:-all}"
  case "$what" in all|servers|maps|accounts|characters) ;; *) bad_usage "list [servers|maps|accounts|characters]" ;; esac
  [[ "$what" == all || "$what" == servers ]] && show "Servers (global)" global \
    "SELECT sid, CASE kind WHEN 1 THEN 'account' WHEN 2 THEN 'character' WHEN 3 THEN 'zone' END AS kind,
            name, ip || ':' || port AS address, owner, ip2 || ':' || port2 AS for_servers
       FROM serverinfo ORDER BY sid"
  [[ "$what" == all || "$what" == maps ]] && show "Maps (ipinfo)" ipinfo \
    "SELECT mapname AS map, zsid AS zone_server, map_type AS type, map_no FROM MapInfo ORDER BY map_no"
  [[ "$what" == all || "$what" == accounts ]] && show "Accounts (global)" global \
    "SELECT aid, CASE status WHEN 0 THEN 'no code' WHEN 1 THEN 'code set' WHEN 2 THEN 'code to be changed'
                 WHEN 3 THEN 'code not used' END AS second_password FROM secondpw ORDER BY aid"
  [[ "$what" == all || "$what" == characters ]] && show "Characters (character)" character \
    "SELECT gid, aid, slot, name, job, last_map || ' ' || last_x || ',' || last_y AS stands
       FROM charinfo ORDER BY aid, slot"
  return 0
}

command="${1:-}"
(($#)) && shift
case "$command" in
  add-server) cmd_server add "$@" ;;
  update-server) cmd_server update "$@" ;;
  remove-server) cmd_remove_server "$@" ;;
  add-map) cmd_map add "$@" ;;
  update-map) cmd_map update "$@" ;;
  remove-map) cmd_remove_map "$@" ;;
  add-account) cmd_add_account "$@" ;;
  update-account) cmd_update_account "$@" ;;
  remove-account) cmd_remove_account "$@" ;;
  add-character) cmd_add_character "$@" ;;
  update-character) cmd_update_character "$@" ;;
  rename-character) cmd_rename_character "$@" ;;
  remove-character) cmd_remove_character "$@" ;;
  check-names) cmd_check_names "$@" ;;
  list) cmd_list "$@" ;;
  -h|--help|help) usage ;;
  "") usage >&2; exit 2 ;;
  *) bad_usage "unknown command '$command'" ;;
esac
