-- Characters whose names code page 949 (UHC) cannot hold are listed to their
-- players instead of failing the account's whole list: the list shows the
-- name with ? for each character UHC lacks, so the player can log in and
-- rename or delete the character. The stored name stays as it is (the
-- operator's check-names still lists it, and deletion keeps it in
-- charinfo_deleted).

-- Hangul syllables and ASCII are all in UHC (two bytes and one), so names of
-- only those are measured without trying the conversion.
CREATE OR REPLACE FUNCTION hsvr_uhc_bytes(p_text text) RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
BEGIN
  IF octet_length(p_text) = length(p_text) THEN
    RETURN octet_length(p_text);
  END IF;
  IF p_text !~ '[^\x01-\x7F가-힣]' THEN
    RETURN length(p_text) + (octet_length(p_text) - length(p_text)) / 2;
  END IF;
  BEGIN
    RETURN octet_length(convert_to(p_text, 'UHC'));
  EXCEPTION WHEN untranslatable_character THEN
    RETURN NULL;
  END;
END $$;

-- The name as the clients can be given it: itself when UHC holds it,
-- otherwise with ? for each character UHC lacks.
CREATE FUNCTION hsvr_client_name(p_name varchar) RETURNS varchar
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
  shown text := '';
  ch text;
BEGIN
  IF hsvr_uhc_bytes(p_name) IS NOT NULL THEN
    RETURN p_name;
  END IF;
  FOREACH ch IN ARRAY regexp_split_to_array(p_name, '') LOOP
    shown := shown || CASE WHEN hsvr_uhc_bytes(ch) IS NULL THEN '?' ELSE ch END;
  END LOOP;
  RETURN shown;
END $$;

CREATE OR REPLACE FUNCTION usp_hsvr_chr_get3(p_aid integer)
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
  RETURN QUERY SELECT c.gid, hsvr_client_name(c.name), c.job, c.pass04, c.pass05, c.pass06, c.pass07, c.attr1, c.attr2,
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
