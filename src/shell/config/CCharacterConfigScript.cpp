/*
 * Connects the Lua script to the configuration object: Run registers the functions under the names
 * the script calls and passes the object along as their context. Two of the functions store a
 * switch through Config; the others check the type of an argument and store nothing. Each answers
 * true with "good", or false with the text that names the expected type.
 */
#include "shell/config/CCharacterConfigScript.h"

#include "shell/config/CCharacterConfig.h"
#include "shell/lua/NLuaScriptRunner.h"

namespace {

using Lua = NLuaScriptRunner;

constexpr const char* kGood = "good";
constexpr const char* kMustBoolean = "argument 1st is must boolean";
constexpr const char* kMustNumber = "argument 1st is must number";

CCharacterConfig& Config(lua_State* state) {
  // The cast must name the very type that Run passes as &config. The object has two base classes,
  // so a pointer to one of them could not be turned back this way.
  return *static_cast<CCharacterConfig*>(Lua::Context(state));
}

// The single argument of these functions is the last one of the call.
int LastArgument(lua_State* state) { return Lua::ArgumentFromEnd(state, 1, 1); }

int KelvaneIndoorVer(lua_State* state) {
  const int arg = LastArgument(state);
  // The type is checked before the conversion, so a wrong argument leaves the switch as it was.
  if (!Lua::IsBoolean(state, arg)) return Lua::Answer(state, false, kMustBoolean);
  Config(state).SetIndoor(Lua::ToBoolean(state, arg));
  return Lua::Answer(state, true, kGood);
}

int SetOutputCriticalLog(lua_State* state) {
  const int arg = LastArgument(state);
  if (!Lua::IsBoolean(state, arg)) return Lua::Answer(state, false, kMustBoolean);
  Config(state).SetOutputCriticalLog(Lua::ToBoolean(state, arg));
  return Lua::Answer(state, true, kGood);
}

// Accepted for the scripts' sake; the values have no effect on this server.
int SetDefaultMaxStoreCnt(lua_State* state) {
  if (!Lua::IsNumber(state, LastArgument(state))) return Lua::Answer(state, false, kMustNumber);
  return Lua::Answer(state, true, kGood);
}

int SetFatigue(lua_State* state) {
  // Looks at the first argument, not the last as SetDefaultMaxStoreCnt does; whatever follows it
  // is not checked.
  if (!Lua::IsBoolean(state, Lua::FirstArgument(state))) {
    return Lua::Answer(state, false, kMustBoolean);
  }
  return Lua::Answer(state, true, kGood);
}

int TribeCharMakeBlock_Add(lua_State* state) {
  if (!Lua::IsNumber(state, Lua::FirstArgument(state))) {
    return Lua::Answer(state, false, kMustNumber);
  }
  return Lua::Answer(state, true, kGood);
}

// The client anti-cheat scan is configured elsewhere; the server only lets
// scripts that configure it run.
int SetSecretScanSystemLogOutput(lua_State* state) {
  if (!Lua::IsBoolean(state, LastArgument(state))) return Lua::Answer(state, false, kMustBoolean);
  return Lua::Answer(state, true, kGood);
}

int SetSecretScanSystemActive(lua_State* state) {
  if (!Lua::IsBoolean(state, LastArgument(state))) return Lua::Answer(state, false, kMustBoolean);
  return Lua::Answer(state, true, kGood);
}

int SetSecretScanSystemServerCommunicationTimeOutSEC(lua_State* state) {
  // Only the type is checked, so a zero or negative number is answered with "good" too.
  if (!Lua::IsNumber(state, LastArgument(state))) return Lua::Answer(state, false, kMustNumber);
  return Lua::Answer(state, true, kGood);
}

}  // namespace

bool CCharacterConfigScript::Run(CCharacterConfig& config, const std::string& path) {
  // A function must be listed here under the exact name the script uses: to Lua an unregistered
  // name is nil, and calling nil is an error.
  static const std::vector<NLuaScriptRunner::Registration> kFunctions = {
      {"KelvaneIndoorVer", KelvaneIndoorVer},
      {"SetOutputCriticalLog", SetOutputCriticalLog},
      {"SetDefaultMaxStoreCnt", SetDefaultMaxStoreCnt},
      {"SetFatigue", SetFatigue},
      {"TribeCharMakeBlock_Add", TribeCharMakeBlock_Add},
      {"SetSecretScanSystemLogOutput", SetSecretScanSystemLogOutput},
      {"SetSecretScanSystemActive", SetSecretScanSystemActive},
      {"SetSecretScanSystemServerCommunicationTimeOutSEC",
       SetSecretScanSystemServerCommunicationTimeOutSEC},
  };
  return NLuaScriptRunner::Run(path, "CAccountConfigMgr", "CAccountConfigMgr", kFunctions,
                               &config);
}
