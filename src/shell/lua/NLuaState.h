// One Lua 5.1 interpreter, alive for one script run. Owns the state and
// closes it at destruction. Used by one thread (the main thread at start-up).
#pragma once

struct lua_State;

class NLuaState {
 public:
  NLuaState();
  virtual ~NLuaState();
  NLuaState(const NLuaState&) = delete;
  NLuaState& operator=(const NLuaState&) = delete;

  // False when the interpreter could not be created.
  bool IsOk() const { return state_ != nullptr; }
  lua_State* get() const { return state_; }

 private:
  lua_State* state_;
};
