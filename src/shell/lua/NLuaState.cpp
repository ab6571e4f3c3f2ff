/*
 * Creates a bare interpreter; a failed creation leaves null, which is not closed.
 */
#include "shell/lua/NLuaState.h"

#include <lauxlib.h>
#include <lua.h>

NLuaState::NLuaState() : state_(luaL_newstate()) {}

NLuaState::~NLuaState() {
  if (state_ != nullptr) lua_close(state_);
}
