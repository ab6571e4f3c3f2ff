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

-- Both log rows are added by calls the server may repeat: they take the
-- request id as their last argument (NULL, the default, records nothing).

ALTER FUNCTION deleteCharLog(integer, integer, varchar, varchar) RENAME TO hsvr_log_deletion;
CREATE FUNCTION deleteCharLog(p_gid integer, p_aid integer, p_name varchar, p_ip varchar,
                              p_request bigint DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF write_request_begin(p_request) IS NULL THEN
    PERFORM hsvr_log_deletion(p_gid, p_aid, p_name, p_ip);
    PERFORM write_request_end(p_request, 1);
  END IF;
END $$;

ALTER FUNCTION usp_character_create(integer, integer, integer, varchar, varchar)
  RENAME TO hsvr_log_creation;
CREATE FUNCTION usp_character_create(p_time integer, p_aid integer, p_gid integer,
                                     p_name varchar, p_ip varchar, p_request bigint DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF write_request_begin(p_request) IS NULL THEN
    PERFORM hsvr_log_creation(p_time, p_aid, p_gid, p_name, p_ip);
    PERFORM write_request_end(p_request, 1);
  END IF;
END $$;
