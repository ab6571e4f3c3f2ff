-- CharacterConfig.lua: switches of the character server, run once at start.
-- Every function answers (ok, text); main reports the first failure.

local failure = nil
local function call(ok, text)
  if not ok and failure == nil then failure = text end
end

call(KelvaneIndoorVer(false))
call(SetOutputCriticalLog(true))
call(SetDefaultMaxStoreCnt(100))

function main()
  if failure ~= nil then return false, failure end
  return true, "good"
end
