-- Names the game clients' code page 949 (UHC) cannot hold. The server's
-- connections speak UHC, so one such name fails its account's whole
-- character list; builds before that accepted any UTF-8 name. Nothing here
-- changes a row: the operator finds them (scripts/db/admin.sh check-names)
-- and renames them.

-- The bytes a text takes in UHC; NULL when UHC lacks one of its characters.
-- ASCII is itself in UHC, so only other names pay for the conversion's
-- error handling.
CREATE FUNCTION hsvr_uhc_bytes(p_text text) RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
BEGIN
  IF octet_length(p_text) = length(p_text) THEN
    RETURN octet_length(p_text);
  END IF;
  BEGIN
    RETURN octet_length(convert_to(p_text, 'UHC'));
  EXCEPTION WHEN untranslatable_character THEN
    RETURN NULL;
  END;
END $$;

-- Every stored name the clients cannot be given whole: held_in is the table,
-- uhc_bytes NULL when UHC cannot hold the name, otherwise its length there
-- (above the clients' 23). Rows of charinfo lock their account out of the
-- list; rows of charinfo_deleted are only read by support staff.
CREATE VIEW names_outside_code_page_949 AS
  SELECT held_in, gid, aid, slot, name, uhc_bytes
  FROM (SELECT 'charinfo'::text AS held_in, gid, aid, slot, name, hsvr_uhc_bytes(name) AS uhc_bytes
          FROM charinfo
        UNION ALL
        SELECT 'charinfo_deleted', gid, aid, slot, name, hsvr_uhc_bytes(name)
          FROM charinfo_deleted) AS names
  WHERE uhc_bytes IS NULL OR uhc_bytes > 23;
