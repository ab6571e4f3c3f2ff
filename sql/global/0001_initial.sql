-- The global database: the world's server list and the accounts' second
-- passwords. Loaded into hsvr_global as the server's role; pgcrypto is created
-- beforehand.

-- One row per server of the world. kind: 1 account server, 2 character
-- server, 3 zone server. owner: the server this one answers to (a zone
-- server's character server, a character server's account server).
CREATE TABLE serverinfo (
  sid         integer     PRIMARY KEY CHECK (sid > 0),
  kind        integer     NOT NULL CHECK (kind BETWEEN 1 AND 3),
  ip          varchar(19) NOT NULL,
  port        integer     NOT NULL CHECK (port BETWEEN 0 AND 65535),
  owner       integer     NOT NULL DEFAULT 0,
  flags       integer     NOT NULL DEFAULT 0,
  name        varchar(19) NOT NULL,
  ip2         varchar(19) NOT NULL DEFAULT '',
  port2       integer     NOT NULL DEFAULT 0 CHECK (port2 BETWEEN 0 AND 65535),
  UNIQUE (ip, port)
);

-- The second password of an account: its salted hash (NULL: none made) and
-- its status: 0 no code, 1 code set, 2 code set and to be changed (set by an
-- operator), 3 the account chose not to use a code.
CREATE TABLE secondpw (
  aid        integer     PRIMARY KEY CHECK (aid > 0),
  code_hash  text        NULL,
  status     integer     NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  changed_at timestamptz NOT NULL DEFAULT now(),
  CHECK (status = 0 OR status = 3 OR code_hash IS NOT NULL)
);

CREATE FUNCTION GetServerInfo2()
RETURNS TABLE (sid integer, kind integer, ip varchar, port integer, owner integer,
               flags integer, name varchar, ip2 varchar, port2 integer)
LANGUAGE sql STABLE AS $$
  SELECT s.sid, s.kind, s.ip, s.port, s.owner, s.flags, s.name, s.ip2, s.port2
    FROM serverinfo s ORDER BY s.sid
$$;

-- A second password is four decimal digits.
CREATE FUNCTION hsvr_valid_code(p_code varchar) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_code IS NOT NULL AND p_code ~ '^[0-9]{4}$'
$$;

CREATE FUNCTION hsvr_code_matches(p_aid integer, p_code varchar) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT coalesce((SELECT s.code_hash IS NOT NULL AND s.code_hash = crypt(p_code, s.code_hash)
                     FROM secondpw s WHERE s.aid = p_aid), false)
$$;

-- The account's status; NULL (reported as "no data") for an account never seen.
CREATE FUNCTION usp_get_user_status_info(p_aid integer)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT status FROM secondpw WHERE aid = p_aid
$$;

-- 1 when the code is the account's code, else 0.
CREATE FUNCTION usp_secondpw_confirm(p_aid integer, p_code varchar)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT hsvr_code_matches(p_aid, p_code)::integer
$$;

-- Makes the account's first code. 1 made; 0 refused (a code exists or the
-- code is not four digits).
CREATE FUNCTION usp_make_secondpw(p_aid integer, p_code varchar)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF NOT hsvr_valid_code(p_code) OR p_aid IS NULL OR p_aid <= 0 THEN
    RETURN 0;
  END IF;
  INSERT INTO secondpw AS s (aid, code_hash, status)
  VALUES (p_aid, crypt(p_code, gen_salt('bf')), 1)
  ON CONFLICT (aid) DO UPDATE
     SET code_hash = excluded.code_hash, status = 1, changed_at = now()
   WHERE s.code_hash IS NULL;
  RETURN CASE WHEN FOUND THEN 1 ELSE 0 END;
END $$;

-- Replaces the code (the server has confirmed the old one). 1 changed; 0 no
-- code to change or not four digits.
CREATE FUNCTION usp_edit_secondpw(p_aid integer, p_code varchar)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF NOT hsvr_valid_code(p_code) THEN
    RETURN 0;
  END IF;
  UPDATE secondpw SET code_hash = crypt(p_code, gen_salt('bf')), status = 1, changed_at = now()
   WHERE aid = p_aid AND code_hash IS NOT NULL;
  RETURN CASE WHEN FOUND THEN 1 ELSE 0 END;
END $$;

-- Removes the code when the given code is right. 1 removed; 0 wrong code.
CREATE FUNCTION usp_delete_secondpw(p_aid integer, p_code varchar)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF NOT hsvr_code_matches(p_aid, p_code) THEN
    RETURN 0;
  END IF;
  UPDATE secondpw SET code_hash = NULL, status = 0, changed_at = now() WHERE aid = p_aid;
  RETURN 1;
END $$;

-- The account stops using its code (status 3), proven by the code. 1 done; 0 wrong code.
CREATE FUNCTION usp_not_avail_secondpw(p_aid integer, p_code varchar)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF NOT hsvr_code_matches(p_aid, p_code) THEN
    RETURN 0;
  END IF;
  UPDATE secondpw SET status = 3, changed_at = now() WHERE aid = p_aid;
  RETURN 1;
END $$;

-- The account uses its code again: status 1 with a code, 0 without. 1 done; 0
-- unknown account.
CREATE FUNCTION usp_avail_secondpw(p_aid integer)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  UPDATE secondpw SET status = CASE WHEN code_hash IS NULL THEN 0 ELSE 1 END, changed_at = now()
   WHERE aid = p_aid;
  RETURN CASE WHEN FOUND THEN 1 ELSE 0 END;
END $$;

-- Operator helpers (scripts/db/admin.sh, seed data).
CREATE FUNCTION admin_add_server(p_sid integer, p_kind integer, p_ip varchar, p_port integer,
                                 p_owner integer, p_name varchar, p_ip2 varchar, p_port2 integer)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO serverinfo (sid, kind, ip, port, owner, name, ip2, port2)
  VALUES (p_sid, p_kind, p_ip, p_port, p_owner, p_name, coalesce(p_ip2, ''), coalesce(p_port2, 0))
$$;

-- Registers an account; with a code it starts in status 1, without in status 0.
CREATE FUNCTION admin_add_account(p_aid integer, p_code varchar)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF p_code IS NOT NULL AND p_code <> '' AND NOT hsvr_valid_code(p_code) THEN
    RAISE EXCEPTION 'a second password is four digits';
  END IF;
  INSERT INTO secondpw (aid, code_hash, status)
  VALUES (p_aid,
          CASE WHEN coalesce(p_code, '') = '' THEN NULL ELSE crypt(p_code, gen_salt('bf')) END,
          CASE WHEN coalesce(p_code, '') = '' THEN 0 ELSE 1 END);
END $$;
