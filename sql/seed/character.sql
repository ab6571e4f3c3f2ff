-- Development seed of the game database: a few characters on the two
-- development accounts.
SELECT admin_add_character(2000001, 0, 'Aldric', 0, 'town01', 100, 120);
SELECT admin_add_character(2000001, 1, 'Brena', 4218, 'field01', 40, 52);
SELECT admin_add_character(2000001, 2, 'Corwin', 0, 'jail01', 10, 10);
SELECT admin_add_character(2000002, 0, 'Dalia', 0, 'town01', 98, 117);
SELECT admin_add_character(2000002, 3, 'Evander', 4218, 'field02', 211, 30);
-- Corwin returns to town01 when sent back from the jail map.
UPDATE charinfo SET restart_map = 'town01', restart_x = 100, restart_y = 120 WHERE name = 'Corwin';
-- A third account with nine characters in slots 0 to 8: three full pages.
SELECT admin_add_character(2000003, s, 'Page' || s, 0, 'town01', 100, 100 + s)
  FROM generate_series(0, 8) AS s;
