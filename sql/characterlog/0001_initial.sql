-- The log database: one row per character made and per character deleted.
-- Loaded into hsvr_characterlog as the server's role. Rows are only added.

CREATE TABLE char_create_log (
  id         bigserial   PRIMARY KEY,
  made_at    timestamp   NOT NULL,
  aid        integer     NOT NULL,
  gid        integer     NOT NULL,
  name       varchar(24) NOT NULL,
  client_ip  varchar(24) NOT NULL,
  written_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE char_delete_log (
  id         bigserial   PRIMARY KEY,
  gid        integer     NOT NULL,
  aid        integer     NOT NULL,
  name       varchar(24) NOT NULL,
  client_ip  varchar(24) NOT NULL,
  deleted_at timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION deleteCharLog(p_gid integer, p_aid integer, p_name varchar, p_ip varchar)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO char_delete_log (gid, aid, name, client_ip)
  VALUES (p_gid, p_aid, coalesce(p_name, ''), coalesce(p_ip, ''))
$$;

-- p_time: seconds since 1970 (UTC) when the character was made, as a 32-bit value.
CREATE FUNCTION usp_character_create(p_time integer, p_aid integer, p_gid integer, p_name varchar,
                                     p_ip varchar)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO char_create_log (made_at, aid, gid, name, client_ip)
  VALUES (to_timestamp(p_time::bigint & 4294967295) AT TIME ZONE 'UTC', p_aid, p_gid,
          coalesce(p_name, ''), coalesce(p_ip, ''))
$$;
