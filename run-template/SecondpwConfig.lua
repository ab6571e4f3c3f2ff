-- SecondpwConfig.lua: the keypad second password, run once at start.
-- Every function answers (ok, text); main reports the first failure.
--   SetEnableSecondPW(n)        the check is on for n > 0
--   SetUsedSecondPWNotAvail(n)  accounts may choose not to use a code (n > 0)
--   SetRestrictSecondPW(code)   a code nobody may choose or enter
--   SetSecondPWNoCheckIP(ip)    clients from this address skip the check

local failure = nil
local function call(ok, text)
  if not ok and failure == nil then failure = text end
end

call(SetEnableSecondPW(1))
call(SetUsedSecondPWNotAvail(0))
call(SetRestrictSecondPW("0000"))
call(SetRestrictSecondPW("1234"))

function main()
  if failure ~= nil then return false, failure end
  return true, "good"
end
