-- Development seed of the global database: one account server, this
-- character server and one zone server, all on 127.0.0.1 with distinct ports,
-- and the two development accounts.
--   sid 1 account server   : the account link connects to ip2:port2 (127.0.0.1:7001)
--   sid 2 character server : clients on 127.0.0.1:7002, zone servers on 127.0.0.1:7003
--   sid 3 zone server      : listens for clients on 127.0.0.1:7004
SELECT admin_add_server(1, 1, '127.0.0.1', 7000, 0, 'AccountServer', '127.0.0.1', 7001);
SELECT admin_add_server(2, 2, '127.0.0.1', 7002, 1, 'Lobby', '127.0.0.1', 7003);
SELECT admin_add_server(3, 3, '127.0.0.1', 7004, 2, 'Zone1', '127.0.0.1', 7004);

-- Account 2000001 has no second password yet; account 2000002 has the
-- development code 1357 (stored hashed).
SELECT admin_add_account(2000001, NULL);
SELECT admin_add_account(2000002, '1357');
