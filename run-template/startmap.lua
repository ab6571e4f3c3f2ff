-- startmap.lua: where a new character starts, per job.
-- SetStartmap(job, x, y, map, restart x, restart y, restart map); map names
-- hold at most 15 characters. A job with several entries starts on one of
-- them, each equally likely.

local failure = nil
local function call(ok, text)
  if not ok and failure == nil then failure = text end
end

call(SetStartmap("NOVICE", 53, 111, "novice_camp", 53, 111, "novice_camp"))
call(SetStartmap("NOVICE", 148, 110, "novice_camp2", 148, 110, "novice_camp2"))
call(SetStartmap("DO_SUMMONER", 217, 204, "summoner_den", 217, 204, "summoner_den"))

function main()
  if failure ~= nil then return false, failure end
  return true, "good"
end
