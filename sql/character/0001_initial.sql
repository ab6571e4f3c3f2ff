-- The game database: characters and the functions the character server calls
-- on the "character" data source. Loaded by scripts/db/cluster.sh into
-- hsvr_character as the server's role; pgcrypto is created beforehand.
-- Every function runs in the caller's transaction, so each call is atomic.

CREATE TABLE charinfo (
  gid                 serial PRIMARY KEY,
  aid                 integer     NOT NULL CHECK (aid > 0),
  name                varchar(24) NOT NULL CHECK (length(name) BETWEEN 1 AND 23),
  job                 integer     NOT NULL DEFAULT 0,
  pass04              integer     NOT NULL DEFAULT 1,
  pass05              integer     NOT NULL DEFAULT 1,
  pass06              bigint      NOT NULL DEFAULT 0,
  pass07              integer     NOT NULL DEFAULT 0,
  attr1               integer     NOT NULL DEFAULT 1,
  attr2               integer     NOT NULL DEFAULT 1,
  attr3               integer     NOT NULL DEFAULT 1,
  attr4               integer     NOT NULL DEFAULT 1,
  attr5               integer     NOT NULL DEFAULT 1,
  attr6               integer     NOT NULL DEFAULT 1,
  hp                  integer     NOT NULL DEFAULT 40,
  max_hp              integer     NOT NULL DEFAULT 40,
  sp                  integer     NOT NULL DEFAULT 10,
  max_sp              integer     NOT NULL DEFAULT 10,
  last_map            varchar(16) NOT NULL DEFAULT '',
  last_x              integer     NOT NULL DEFAULT 0,
  last_y              integer     NOT NULL DEFAULT 0,
  delete_lock         integer     NOT NULL DEFAULT 0,
  slot                integer     NOT NULL CHECK (slot >= 0),
  pass24              integer     NOT NULL DEFAULT 0,
  pass25              integer     NOT NULL DEFAULT 0,
  pass26              bigint      NOT NULL DEFAULT 0,
  pass27              integer     NOT NULL DEFAULT 0,
  pass28              integer     NOT NULL DEFAULT 0,
  pass29              integer     NOT NULL DEFAULT 0,
  pass30              integer     NOT NULL DEFAULT 0,
  pass31              integer     NOT NULL DEFAULT 0,
  pass32              integer     NOT NULL DEFAULT 0,
  restart_x           integer     NOT NULL DEFAULT 0,
  restart_y           integer     NOT NULL DEFAULT 0,
  restart_map         varchar(16) NOT NULL DEFAULT '',
  pass36              integer     NOT NULL DEFAULT 0,
  make_choice2        integer     NOT NULL DEFAULT 1,
  pass38              integer     NOT NULL DEFAULT 0,
  pass39              integer     NOT NULL DEFAULT 0,
  make_choice1        integer     NOT NULL DEFAULT 0,
  pass41              integer     NOT NULL DEFAULT 0,
  pass42              integer     NOT NULL DEFAULT 0,
  pass43              integer     NOT NULL DEFAULT 0,
  pass44              integer     NOT NULL DEFAULT 0,
  -- When deletion was reserved, as the UTC wall-clock time of the server's
  -- seconds since 1970 (a timestamp without zone, so neither the server's nor
  -- the database's time zone shifts it). The epoch means "no deletion
  -- reserved"; see usp_chr_update_delrevdate_kor2 for the first day of 1970.
  delete_reserve_time timestamp   NOT NULL DEFAULT '1970-01-01 00:00:00',
  pass46              integer     NOT NULL DEFAULT 0,
  pass47              integer     NOT NULL DEFAULT 0,
  pass48              integer     NOT NULL DEFAULT 0,
  pass49              integer     NOT NULL DEFAULT 0,
  make_flag           smallint    NOT NULL DEFAULT 0 CHECK (make_flag IN (0, 1)),
  instance_zone_sid   integer     NOT NULL DEFAULT -1,
  -- Not sent to the server's list: the group (party or guild) the character
  -- belongs to, the renames it may still make, and the salted hash of its
  -- character password (NULL: none set).
  group_id            integer     NOT NULL DEFAULT 0,
  renames_left        integer     NOT NULL DEFAULT 1 CHECK (renames_left >= 0),
  "CharPassword"      text        NULL,
  created_at          timestamptz NOT NULL DEFAULT now(),
  -- One character per account slot. Deferrable so that a slot swap can move
  -- two characters inside one transaction.
  CONSTRAINT charinfo_account_slot UNIQUE (aid, slot) DEFERRABLE INITIALLY IMMEDIATE
);
-- Names are unique without regard to letter case.
CREATE UNIQUE INDEX charinfo_name_unique ON charinfo (lower(name));

-- Characters removed by DeleteCharInfo, kept for support staff.
CREATE TABLE charinfo_deleted (
  gid        integer     PRIMARY KEY,
  aid        integer     NOT NULL,
  name       varchar(24) NOT NULL,
  slot       integer     NOT NULL,
  job        integer     NOT NULL,
  deleted_at timestamptz NOT NULL DEFAULT now()
);

-- Name rules shared by creation and renaming: 1 to 23 characters, no control
-- characters. Anything else (quotes, semicolons) is stored as given.
CREATE FUNCTION hsvr_valid_name(p_name varchar) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_name IS NOT NULL AND length(p_name) BETWEEN 1 AND 23 AND p_name !~ '[[:cntrl:]]'
$$;

-- Deletion times from the epoch up to the end of 1970-01-01 mean "none
-- reserved": servers that wrote their local time wrote the epoch of their own
-- zone (up to 14 hours either side of it) to cancel. Such a value reads as the
-- epoch itself. Earlier times are left as they are (the server reads them as
-- unconvertible).
CREATE FUNCTION hsvr_no_deletion_before() RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT timestamp '1970-01-02 00:00:00' $$;

CREATE FUNCTION hsvr_delete_time(p_time timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_time >= timestamp '1970-01-01 00:00:00' AND p_time < hsvr_no_deletion_before()
              THEN timestamp '1970-01-01 00:00:00' ELSE p_time END
$$;

-- The characters of one account, in slot order, as the 51 columns the server
-- binds. PL/pgSQL keeps the query's plan for the life of the connection, so
-- the most frequent call of the server is not planned again on every call.
CREATE FUNCTION usp_hsvr_chr_get3(p_aid integer)
RETURNS TABLE (
  gid integer, name varchar, job integer, pass04 integer, pass05 integer, pass06 bigint,
  pass07 integer, attr1 integer, attr2 integer, attr3 integer, attr4 integer, attr5 integer,
  attr6 integer, hp integer, max_hp integer, sp integer, max_sp integer, aid integer,
  last_map varchar, last_x integer, last_y integer, delete_lock integer, slot integer,
  pass24 integer, pass25 integer, pass26 bigint, pass27 integer, pass28 integer, pass29 integer,
  pass30 integer, pass31 integer, pass32 integer, restart_x integer, restart_y integer,
  restart_map varchar, pass36 integer, make_choice2 integer, pass38 integer, pass39 integer,
  make_choice1 integer, pass41 integer, pass42 integer, pass43 integer, pass44 integer,
  delete_reserve_time timestamp, pass46 integer, pass47 integer, pass48 integer, pass49 integer,
  make_flag smallint, instance_zone_sid integer)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  RETURN QUERY SELECT c.gid, c.name, c.job, c.pass04, c.pass05, c.pass06, c.pass07, c.attr1, c.attr2,
         c.attr3, c.attr4, c.attr5, c.attr6, c.hp, c.max_hp, c.sp, c.max_sp, c.aid, c.last_map,
         c.last_x, c.last_y, c.delete_lock, c.slot, c.pass24, c.pass25, c.pass26, c.pass27,
         c.pass28, c.pass29, c.pass30, c.pass31, c.pass32, c.restart_x, c.restart_y,
         c.restart_map, c.pass36, c.make_choice2, c.pass38, c.pass39, c.make_choice1, c.pass41,
         c.pass42, c.pass43, c.pass44, hsvr_delete_time(c.delete_reserve_time), c.pass46,
         c.pass47, c.pass48,
         c.pass49, c.make_flag, c.instance_zone_sid
    FROM charinfo c
   WHERE c.aid = p_aid
   ORDER BY c.slot, c.gid;
END $$;

-- Makes a character. Returns its GID (> 0); 0 when the name is taken, -1 when
-- the account's slot is taken, -2 when an argument is invalid.
CREATE FUNCTION usp_MakeCharInfo_Tribe(
  p_name varchar, p_aid integer, p_last_map varchar, p_last_x integer, p_last_y integer,
  p_slot integer, p_restart_x integer, p_restart_y integer, p_restart_map varchar,
  p_make_choice2 integer, p_make_choice1 integer, p_job integer, p_make_flag integer)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  new_gid integer;
  constraint_name text;
BEGIN
  IF NOT hsvr_valid_name(p_name) OR p_aid IS NULL OR p_aid <= 0 OR p_slot IS NULL OR p_slot < 0
     OR p_make_flag NOT IN (0, 1) OR length(coalesce(p_last_map, '')) > 16
     OR length(coalesce(p_restart_map, '')) > 16 THEN
    RETURN -2;
  END IF;
  INSERT INTO charinfo (aid, name, job, slot, last_map, last_x, last_y, restart_map, restart_x,
                        restart_y, make_choice1, make_choice2, make_flag)
  VALUES (p_aid, p_name, p_job, p_slot, coalesce(p_last_map, ''), p_last_x, p_last_y,
          coalesce(p_restart_map, ''), p_restart_x, p_restart_y, p_make_choice1, p_make_choice2,
          p_make_flag)
  RETURNING gid INTO new_gid;
  RETURN new_gid;
EXCEPTION WHEN unique_violation THEN
  GET STACKED DIAGNOSTICS constraint_name = CONSTRAINT_NAME;
  IF constraint_name = 'charinfo_account_slot' THEN
    RETURN -1;
  END IF;
  RETURN 0;
END $$;

-- Renames a character. 1 renamed; 2 the name is taken; 3 the name is invalid
-- or unchanged; 4 no such character; 5 the character has no rename left.
CREATE FUNCTION usp_chr_update_charname(p_gid integer, p_name varchar)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  c charinfo%ROWTYPE;
BEGIN
  SELECT * INTO c FROM charinfo WHERE gid = p_gid FOR UPDATE;
  IF NOT FOUND THEN
    RETURN 4;
  END IF;
  IF NOT hsvr_valid_name(p_name) OR p_name = c.name THEN
    RETURN 3;
  END IF;
  IF c.renames_left <= 0 THEN
    RETURN 5;
  END IF;
  BEGIN
    UPDATE charinfo SET name = p_name, renames_left = renames_left - 1 WHERE gid = p_gid;
  EXCEPTION WHEN unique_violation THEN
    RETURN 2;
  END;
  RETURN 1;
END $$;

-- Reserves the deletion of a character at the given time (UTC wall-clock
-- time, see charinfo.delete_reserve_time), or cancels it when the time lies
-- before 1970-01-02: the epoch, which the server writes to cancel, or the
-- epoch of any time zone as older servers wrote it. 0 done; 1 no such
-- character of this account; 2 the character is locked against deletion; 3 the
-- character is in a group. Cancelling only needs the character to exist and
-- always stores the epoch itself.
CREATE FUNCTION usp_chr_update_delrevdate_kor2(p_aid integer, p_gid integer, p_time timestamp)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  c charinfo%ROWTYPE;
BEGIN
  SELECT * INTO c FROM charinfo WHERE gid = p_gid AND aid = p_aid FOR UPDATE;
  IF NOT FOUND THEN
    RETURN 1;
  END IF;
  IF p_time IS NULL OR p_time < hsvr_no_deletion_before() THEN
    UPDATE charinfo SET delete_reserve_time = timestamp '1970-01-01 00:00:00' WHERE gid = p_gid;
    RETURN 0;
  END IF;
  IF c.delete_lock <> 0 THEN
    RETURN 2;
  END IF;
  IF c.group_id <> 0 THEN
    RETURN 3;
  END IF;
  UPDATE charinfo SET delete_reserve_time = p_time WHERE gid = p_gid;
  RETURN 0;
END $$;

-- Deletes a character, keeping a copy in charinfo_deleted. A character that
-- does not exist is an error: the server only deletes characters it listed.
CREATE FUNCTION DeleteCharInfo(p_gid integer)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  c charinfo%ROWTYPE;
BEGIN
  DELETE FROM charinfo WHERE gid = p_gid RETURNING * INTO c;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'character % does not exist', p_gid USING ERRCODE = 'no_data_found';
  END IF;
  INSERT INTO charinfo_deleted (gid, aid, name, slot, job) VALUES (c.gid, c.aid, c.name, c.slot, c.job);
END $$;

-- Moves a character to another slot of its account. A taken slot is an error
-- (the account's slots stay unique).
CREATE FUNCTION UpdateCharNum(p_gid integer, p_slot integer)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE charinfo SET slot = p_slot WHERE gid = p_gid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'character % does not exist', p_gid USING ERRCODE = 'no_data_found';
  END IF;
END $$;

-- Puts a character back on its restart map and position.
CREATE FUNCTION UpdateCharStartMap(p_gid integer)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE charinfo SET last_map = restart_map, last_x = restart_x, last_y = restart_y
   WHERE gid = p_gid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'character % does not exist', p_gid USING ERRCODE = 'no_data_found';
  END IF;
END $$;

-- Sets the map a character stands on; its position is left as it is.
CREATE FUNCTION UpdateMapName(p_gid integer, p_map varchar)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE charinfo SET last_map = p_map WHERE gid = p_gid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'character % does not exist', p_gid USING ERRCODE = 'no_data_found';
  END IF;
END $$;

-- Sets the map and position a character enters the game on.
CREATE FUNCTION usp_chr_UpdateAccessibleMapInfo(p_gid integer, p_map varchar, p_x integer,
                                                p_y integer)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  UPDATE charinfo SET last_map = p_map, last_x = p_x, last_y = p_y WHERE gid = p_gid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'character % does not exist', p_gid USING ERRCODE = 'no_data_found';
  END IF;
END $$;

-- The group a character belongs to (0: none). NULL for an unknown
-- character, which the ODBC layer reports as "no data".
CREATE FUNCTION usp_chr_get_grid(p_gid integer)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT group_id FROM charinfo WHERE gid = p_gid
$$;

-- Character password check. p_value -1 asks whether a password is set (1 yes,
-- 0 no); any other value is compared with the stored hash (1 right, 0 wrong or
-- none set). No row for an unknown character.
CREATE FUNCTION CheckCharacterPassword(p_gid integer, p_value integer)
RETURNS TABLE (result integer) LANGUAGE sql STABLE AS $$
  SELECT CASE
           WHEN p_value = -1 THEN (c."CharPassword" IS NOT NULL)::integer
           WHEN c."CharPassword" IS NULL THEN 0
           ELSE (c."CharPassword" = crypt(p_value::text, c."CharPassword"))::integer
         END
    FROM charinfo c WHERE c.gid = p_gid
$$;

-- Sets a character password. Without a password set the old value is not
-- checked; otherwise it must match. The new value must lie from 400000000 to
-- 899999999. 1 set, 0 refused; no row for an unknown character.
CREATE FUNCTION UpdateCharacterPassword(p_gid integer, p_old integer, p_new integer)
RETURNS TABLE (result integer) LANGUAGE plpgsql AS $$
DECLARE
  stored text;
BEGIN
  SELECT c."CharPassword" INTO stored FROM charinfo c WHERE c.gid = p_gid FOR UPDATE;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF p_new IS NULL OR p_new < 400000000 OR p_new > 899999999
     OR (stored IS NOT NULL AND stored <> crypt(p_old::text, stored)) THEN
    result := 0;
    RETURN NEXT;
    RETURN;
  END IF;
  UPDATE charinfo SET "CharPassword" = crypt(p_new::text, gen_salt('bf')) WHERE gid = p_gid;
  result := 1;
  RETURN NEXT;
END $$;

-- Moves a character to another slot, or swaps two characters of one account.
-- 1 done; 0 the characters are not in the given slots; -1 the client's slot
-- count does not cover the slots or the account's characters; -2 a character
-- belongs to another account.
CREATE FUNCTION usp_change_char_slot(p_aid integer, p_gid integer, p_target_gid integer,
                                     p_slot_count integer, p_from integer, p_to integer)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  moving charinfo%ROWTYPE;
  target charinfo%ROWTYPE;
  characters integer;
BEGIN
  SELECT * INTO moving FROM charinfo WHERE gid = p_gid FOR UPDATE;
  IF NOT FOUND THEN
    RETURN 0;
  END IF;
  IF moving.aid <> p_aid THEN
    RETURN -2;
  END IF;
  SELECT count(*) INTO characters FROM charinfo WHERE aid = p_aid;
  IF p_slot_count IS NULL OR p_slot_count < characters OR p_from < 0 OR p_to < 0
     OR p_from >= p_slot_count OR p_to >= p_slot_count THEN
    RETURN -1;
  END IF;
  IF moving.slot <> p_from OR p_from = p_to THEN
    RETURN 0;
  END IF;
  SET CONSTRAINTS charinfo_account_slot DEFERRED;
  IF coalesce(p_target_gid, 0) = 0 THEN
    IF EXISTS (SELECT FROM charinfo WHERE aid = p_aid AND slot = p_to) THEN
      RETURN 0;
    END IF;
    UPDATE charinfo SET slot = p_to WHERE gid = p_gid;
  ELSE
    SELECT * INTO target FROM charinfo WHERE gid = p_target_gid FOR UPDATE;
    IF NOT FOUND OR target.slot <> p_to THEN
      RETURN 0;
    END IF;
    IF target.aid <> p_aid THEN
      RETURN -2;
    END IF;
    UPDATE charinfo SET slot = p_to WHERE gid = p_gid;
    UPDATE charinfo SET slot = p_from WHERE gid = p_target_gid;
  END IF;
  SET CONSTRAINTS charinfo_account_slot IMMEDIATE;
  RETURN 1;
END $$;

-- Operator helper (scripts/db/admin.sh, seed data): makes a character with
-- given stats; returns its GID. Errors are raised, not coded.
CREATE FUNCTION admin_add_character(p_aid integer, p_slot integer, p_name varchar, p_job integer,
                                    p_map varchar, p_x integer, p_y integer)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  new_gid integer;
BEGIN
  new_gid := usp_MakeCharInfo_Tribe(p_name, p_aid, p_map, p_x, p_y, p_slot, p_x, p_y, p_map, 1, 0,
                                    p_job, 0);
  IF new_gid <= 0 THEN
    RAISE EXCEPTION 'character % not made (code %)', p_name, new_gid;
  END IF;
  RETURN new_gid;
END $$;
