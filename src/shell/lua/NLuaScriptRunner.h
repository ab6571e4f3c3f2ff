// Runs one configuration script in an interpreter of its own: registers the
// script's C functions as globals, runs the file, calls its `main` and reads
// its two results (ok flag and message). Every failure is shown in a message
// box, a run that loops past its instruction budget included. The registered
// functions reach their owner through the context pointer
// given to Run. Runs on the main thread during start-up; the interpreter is
// closed before Run returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

class NLuaScriptRunner {
 public:
  using Function = int (*)(lua_State*);
  // Lua instructions one Run may execute (loading, the chunk and `main`
  // together); past it the run fails like a script error. Far above what
  // any configuration script needs.
  static constexpr uint64_t kInstructionBudget = 200000000;
  struct Registration {
    const char* name;
    Function function;
  };

  // Titles of the boxes: `title` for load, run and result-kind errors,
  // `error_found_title` for a `main` that answered false.
  static bool Run(const std::string& path, const char* title, const char* error_found_title,
                  const std::vector<Registration>& functions, void* context);

  // --- helpers for the registered functions ---------------------------------

  // The context given to Run, from inside a registered function.
  static void* Context(lua_State* state);
  // Stack index of the argument `position` (1-based) of a call that is read
  // as its last `count` arguments; 0 when the call has fewer arguments, so
  // that no test reads below the call's own stack.
  static int ArgumentFromEnd(lua_State* state, int count, int position);
  // Stack index of the first argument; 0 when the call has none.
  static int FirstArgument(lua_State* state);
  // The interpreter's kind tests; a 0 index (missing argument) fails them all.
  static bool IsBoolean(lua_State* state, int index);
  static bool IsNumber(lua_State* state, int index);
  static bool IsString(lua_State* state, int index);
  static bool ToBoolean(lua_State* state, int index);
  // A number argument as a signed 32-bit integer, truncated toward zero; NaN
  // gives 0 and values beyond the range stop at its ends.
  static int32_t ToInt32(lua_State* state, int index);
  // A string argument (a number is converted); empty for index 0.
  static std::string ToString(lua_State* state, int index);
  // Pushes the two answers of a registered function and returns their count.
  static int Answer(lua_State* state, bool ok, const char* text);
};
