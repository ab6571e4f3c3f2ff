-- AccessibleMaplist.lua: where a player may move a character whose map's zone
-- server cannot be reached, and the jail maps, which count as reachable
-- whatever the state of their zone server.
-- InsertEscape(map, x, y): one choice offered to the player, in this order;
-- the map must be in the map table of the ipinfo database (otherwise start-up
-- shows a "Need to Check" box and the choice is never reachable).
-- InsertJail(map): a jail map. Every function answers (ok, text); main
-- reports the first failure.

local failure = nil
local function call(ok, text)
  if not ok and failure == nil then failure = text end
end

call(InsertEscape("town01", 100, 120))
call(InsertEscape("field01", 40, 52))
call(InsertJail("jail01"))

function main()
  if failure ~= nil then return false, failure end
  return true, "good"
end
