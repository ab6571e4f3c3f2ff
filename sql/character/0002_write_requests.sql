-- Writes the server may send twice. A write can commit while its connection
-- breaks before the answer is back; the server then runs it once more, on a
-- new connection, with the same request id (a random 64-bit number it draws
-- for each write). The first call records the id with its answer in its own
-- transaction; a repeat changes nothing and answers what the first did (see
-- README.md, "Writes applied exactly once").

CREATE TABLE write_request (
  request_id bigint      PRIMARY KEY,
  answer     integer     NOT NULL DEFAULT 0,
  made_at    timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX write_request_made_at ON write_request (made_at);

-- The answer of the call with this id that committed before, or NULL when
-- this call is the first: the id is then claimed by this transaction, and a
-- repeat arriving while it runs waits for its end. A NULL id claims nothing.
-- Ids are kept a day (a repeat comes within seconds); each claim deletes a
-- few older ones.
CREATE FUNCTION write_request_begin(p_request bigint)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  earlier integer;
BEGIN
  IF p_request IS NULL THEN
    RETURN NULL;
  END IF;
  INSERT INTO write_request (request_id) VALUES (p_request) ON CONFLICT DO NOTHING;
  IF FOUND THEN
    DELETE FROM write_request
     WHERE request_id IN (SELECT request_id FROM write_request
                           WHERE made_at < now() - interval '1 day'
                           ORDER BY made_at LIMIT 4 FOR UPDATE SKIP LOCKED);
    RETURN NULL;
  END IF;
  SELECT answer INTO earlier FROM write_request WHERE request_id = p_request;
  RETURN earlier;
END $$;

-- Records the answer of the call that claimed the id, and returns it.
CREATE FUNCTION write_request_end(p_request bigint, p_answer integer)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF p_request IS NOT NULL THEN
    UPDATE write_request SET answer = p_answer WHERE request_id = p_request;
  END IF;
  RETURN p_answer;
END $$;

-- The writes of this database that a repeat would apply twice take the
-- request id as their last argument (NULL, the default, records nothing: a
-- call without one behaves as before). Each keeps its work in the function
-- it had, renamed, and answers through the record.

ALTER FUNCTION usp_MakeCharInfo_Tribe(varchar, integer, varchar, integer, integer, integer,
                                      integer, integer, varchar, integer, integer, integer, integer)
  RENAME TO hsvr_make_character;
CREATE FUNCTION usp_MakeCharInfo_Tribe(
  p_name varchar, p_aid integer, p_last_map varchar, p_last_x integer, p_last_y integer,
  p_slot integer, p_restart_x integer, p_restart_y integer, p_restart_map varchar,
  p_make_choice2 integer, p_make_choice1 integer, p_job integer, p_make_flag integer,
  p_request bigint DEFAULT NULL)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  answer integer := write_request_begin(p_request);
BEGIN
  IF answer IS NULL THEN
    answer := write_request_end(p_request, hsvr_make_character(
        p_name, p_aid, p_last_map, p_last_x, p_last_y, p_slot, p_restart_x, p_restart_y,
        p_restart_map, p_make_choice2, p_make_choice1, p_job, p_make_flag));
  END IF;
  RETURN answer;
END $$;

ALTER FUNCTION usp_chr_update_charname(integer, varchar) RENAME TO hsvr_rename_character;
CREATE FUNCTION usp_chr_update_charname(p_gid integer, p_name varchar,
                                        p_request bigint DEFAULT NULL)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  answer integer := write_request_begin(p_request);
BEGIN
  IF answer IS NULL THEN
    answer := write_request_end(p_request, hsvr_rename_character(p_gid, p_name));
  END IF;
  RETURN answer;
END $$;

-- A deletion that fails (no such character) raises, so nothing is recorded
-- and a repeat fails alike.
ALTER FUNCTION DeleteCharInfo(integer) RENAME TO hsvr_delete_character;
CREATE FUNCTION DeleteCharInfo(p_gid integer, p_request bigint DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF write_request_begin(p_request) IS NULL THEN
    PERFORM hsvr_delete_character(p_gid);
    PERFORM write_request_end(p_request, 1);
  END IF;
END $$;

-- "No row" (an unknown character) is recorded as -1.
ALTER FUNCTION UpdateCharacterPassword(integer, integer, integer)
  RENAME TO hsvr_set_character_password;
CREATE FUNCTION UpdateCharacterPassword(p_gid integer, p_old integer, p_new integer,
                                        p_request bigint DEFAULT NULL)
RETURNS TABLE (result integer) LANGUAGE plpgsql AS $$
DECLARE
  answer integer := write_request_begin(p_request);
BEGIN
  IF answer IS NULL THEN
    answer := write_request_end(p_request, coalesce(
        (SELECT s.result FROM hsvr_set_character_password(p_gid, p_old, p_new) s), -1));
  END IF;
  IF answer >= 0 THEN
    result := answer;
    RETURN NEXT;
  END IF;
END $$;

ALTER FUNCTION usp_change_char_slot(integer, integer, integer, integer, integer, integer)
  RENAME TO hsvr_change_slot;
CREATE FUNCTION usp_change_char_slot(p_aid integer, p_gid integer, p_target_gid integer,
                                     p_slot_count integer, p_from integer, p_to integer,
                                     p_request bigint DEFAULT NULL)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  answer integer := write_request_begin(p_request);
BEGIN
  IF answer IS NULL THEN
    answer := write_request_end(p_request, hsvr_change_slot(p_aid, p_gid, p_target_gid,
                                                            p_slot_count, p_from, p_to));
  END IF;
  RETURN answer;
END $$;
