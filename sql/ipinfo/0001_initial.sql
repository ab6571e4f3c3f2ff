-- The IP-information database: which zone server runs which map. The server
-- reads the whole table once at start-up with "SELECT * FROM MapInfo", so the
-- column order is part of the contract: zone server id, map name, map number,
-- map type. Loaded into hsvr_ipinfo as the server's role.

-- map_type 8: characters found on the map when their list is loaded are sent
-- back to their restart map. map_no is kept for the zone servers; the
-- character server does not use it.
CREATE TABLE MapInfo (
  zsid     integer     NOT NULL CHECK (zsid > 0),
  mapname  varchar(15) NOT NULL CHECK (length(mapname) > 0),
  map_no   integer     NOT NULL DEFAULT 0,
  map_type integer     NOT NULL DEFAULT 0
);
-- Map names are looked up without regard to letter case, so they are unique that way.
CREATE UNIQUE INDEX mapinfo_name_unique ON MapInfo (lower(mapname));

CREATE FUNCTION admin_add_map(p_zsid integer, p_name varchar, p_type integer)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO MapInfo (zsid, mapname, map_no, map_type)
  VALUES (p_zsid, p_name, (SELECT coalesce(max(map_no), 0) + 1 FROM MapInfo), coalesce(p_type, 0))
$$;
