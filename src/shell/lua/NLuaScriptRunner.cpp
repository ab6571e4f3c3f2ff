#include "shell/lua/NLuaScriptRunner.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cmath>
#include <limits>

#include "framework/platform/MessageBox.h"
#include "shell/lua/NLuaState.h"

namespace {

// The message of a failed load or call; the error value need not be a string.
std::string ErrorText(lua_State* state) {
  const char* text = lua_tostring(state, -1);
  return text != nullptr ? text : "(error object is not a string)";
}

void Box(const std::string& text, const char* title) {
  platform::MessageBox::Show(text, title, platform::MessageBox::Buttons::kOk);
}

// The count hook fires every kHookEvery instructions; a script run that has
// used its budget is ended with an error, so a script that loops cannot hold
// start-up (and with it the answer to a stop signal) for ever. Scripts run one
// at a time on the main thread; the count belongs to the run in progress.
constexpr int kHookEvery = 10000;
thread_local uint64_t g_hook_calls_left = 0;

void CountHook(lua_State* state, lua_Debug* /*event*/) {
  if (g_hook_calls_left > 0 && --g_hook_calls_left > 0) return;
  luaL_error(state, "the script ran past its budget of %d million instructions",
             static_cast<int>(NLuaScriptRunner::kInstructionBudget / 1000000));
}

}  // namespace

bool NLuaScriptRunner::Run(const std::string& path, const char* title,
                           const char* error_found_title,
                           const std::vector<Registration>& functions, void* context) {
  NLuaState lua;
  if (!lua.IsOk()) return false;
  lua_State* state = lua.get();

  luaL_openlibs(state);
  g_hook_calls_left = kInstructionBudget / kHookEvery;
  lua_sethook(state, &CountHook, LUA_MASKCOUNT, kHookEvery);
  for (const Registration& registration : functions) {
    lua_pushlightuserdata(state, context);
    lua_pushcclosure(state, registration.function, 1);
    lua_setglobal(state, registration.name);
  }

  if (luaL_loadfile(state, path.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
    Box(ErrorText(state), title);
    return false;
  }

  lua_getglobal(state, "main");
  if (lua_pcall(state, 0, 2, 0) != 0) {
    Box(ErrorText(state), title);
    return false;
  }
  // Results: -2 is the ok flag, -1 the message.
  if (!lua_isstring(state, -1)) {
    Box("second return value is not string...", title);
    return false;
  }
  if (!lua_toboolean(state, -2)) {
    Box(std::string("error found :") + lua_tostring(state, -1), error_found_title);
    return false;
  }
  return true;
}

void* NLuaScriptRunner::Context(lua_State* state) {
  return lua_touserdata(state, lua_upvalueindex(1));
}

int NLuaScriptRunner::ArgumentFromEnd(lua_State* state, int count, int position) {
  const int index = lua_gettop(state) - count + position;
  return index >= 1 ? index : 0;
}

int NLuaScriptRunner::FirstArgument(lua_State* state) { return lua_gettop(state) >= 1 ? 1 : 0; }

bool NLuaScriptRunner::ToBoolean(lua_State* state, int index) {
  return index != 0 && lua_toboolean(state, index) != 0;
}

bool NLuaScriptRunner::IsBoolean(lua_State* state, int index) {
  return index != 0 && lua_isboolean(state, index);
}

bool NLuaScriptRunner::IsNumber(lua_State* state, int index) {
  return index != 0 && lua_isnumber(state, index) != 0;
}

bool NLuaScriptRunner::IsString(lua_State* state, int index) {
  return index != 0 && lua_isstring(state, index) != 0;
}

int32_t NLuaScriptRunner::ToInt32(lua_State* state, int index) {
  if (index == 0) return 0;
  const double value = std::trunc(static_cast<double>(lua_tonumber(state, index)));
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

std::string NLuaScriptRunner::ToString(lua_State* state, int index) {
  if (index == 0) return {};
  size_t length = 0;
  const char* text = lua_tolstring(state, index, &length);
  return text != nullptr ? std::string(text, length) : std::string();
}

int NLuaScriptRunner::Answer(lua_State* state, bool ok, const char* text) {
  lua_pushboolean(state, ok ? 1 : 0);
  lua_pushstring(state, text);
  return 2;
}
