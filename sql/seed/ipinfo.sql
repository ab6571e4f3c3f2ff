-- Development seed of the map table: every map runs on zone server 3.
-- jail01 is of type 8 (characters are sent to their restart map when their
-- list is loaded); 0001@cave is an instance-style name (at sign fifth).
SELECT admin_add_map(3, 'town01', 0);
SELECT admin_add_map(3, 'field01', 0);
SELECT admin_add_map(3, 'field02', 0);
SELECT admin_add_map(3, 'jail01', 8);
SELECT admin_add_map(3, '0001@cave', 0);
