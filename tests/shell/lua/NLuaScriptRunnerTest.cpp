/*
 * Runs small Lua scripts from temporary files through NLuaScriptRunner and checks the result and
 * the message boxes. A run loads the file, executes the chunk, calls main and judges its two
 * return values; a failure at one of these steps shows one box and returns false. The last test
 * registers a C++ function that records its arguments in a string passed as the run's context.
 */
#include "shell/lua/NLuaScriptRunner.h"

#include <lua.h>

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "shell/BoxRecorder.h"
#include "shell/ShellFiles.h"
#include "shell/lua/NLuaState.h"
#include "support/TempDir.h"

namespace {

TEST(NLuaStateTest, OwnsAnInterpreter) {
  NLuaState lua;
  ASSERT_TRUE(lua.IsOk());
  EXPECT_EQ(lua_gettop(lua.get()), 0);
}

TEST(NLuaScriptRunnerTest, ProtocolOutcomes) {
  struct Case {
    const char* name;
    std::optional<std::string> script;  // none: no file
    bool ok;
    std::string title;
    std::string box;  // how the box text starts (any text when empty)
  };
  // The title tells who failed: "Found" appears only when main itself answers false or nil, and
  // "Title" covers a script that could not be run or broke the return protocol. In Lua only false
  // and nil are false, so a first result of 0 passes. A number also counts as a string there, so a
  // second result of 5 passes and a table does not.
  const Case cases[] = {
      {"missing file", std::nullopt, false, "Title", "cannot open "},
      {"not valid Lua", "function main( return", false, "Title", ""},
      {"error while running the chunk", "error('chunk failed')", false, "Title", ""},
      {"missing main", "x = 1", false, "Title", "attempt to call a nil value"},
      {"main raises", "function main() error('inside main', 0) end", false, "Title",
       "inside main"},
      {"main raises a table", "function main() error({}) end", false, "Title",
       "(error object is not a string)"},
      {"main returns false", "function main() return false, 'bad table' end", false, "Found",
       "error found :bad table"},
      {"main returns nil", "function main() return nil, 'x' end", false, "Found", "error found :x"},
      {"second result missing", "function main() return true end", false, "Title",
       "second return value is not string..."},
      {"second result a table", "function main() return true, {} end", false, "Title",
       "second return value is not string..."},
      {"main returns a number first", "function main() return 0, 'good' end", true, "", ""},
      {"second result a number passes", "function main() return true, 5 end", true, "", ""},
      {"good", "function main() return true, 'good' end", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.script) WriteFile(dir.File("s.lua"), *c.script);
    // A new recorder for each case keeps boxes of earlier cases out of the count.
    BoxRecorder boxes;
    // The empty list registers no functions, and there is no context, because these scripts call
    // nothing from C++.
    EXPECT_EQ(NLuaScriptRunner::Run(dir.File("s.lua"), "Title", "Found", {}, nullptr), c.ok);
    if (c.ok) {
      EXPECT_TRUE(boxes.boxes().empty());
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, c.title);
    const std::string text = boxes.boxes()[0].text;
    // Where the case leaves the expected text empty, this is the only check on the text: the
    // prefix check below accepts anything then.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.rfind(c.box, 0), 0u) << text;  // starts with the expected text
  }
}

// A script that never ends used to hold start-up (and the answer to a stop
// signal) for ever; each run now ends at its instruction budget.
TEST(NLuaScriptRunnerTest, ScriptsThatNeverEndFailAtTheirBudget) {
  // Tail calls reuse their stack frame, so the third script never overflows the stack; nothing but
  // the budget can end it.
  const std::pair<const char*, const char*> cases[] = {
      {"loop in the chunk", "while true do end"},
      {"loop in main", "function main() while true do end end"},
      {"endless tail calls in main",
       "local function again() return again() end function main() return again() end"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteFile(dir.File("s.lua"), script);
    BoxRecorder boxes;
    EXPECT_FALSE(NLuaScriptRunner::Run(dir.File("s.lua"), "Title", "Found", {}, nullptr));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Title");
    EXPECT_NE(boxes.boxes()[0].text.find("budget"), std::string::npos) << boxes.boxes()[0].text;
  }
}

// Appends one entry per call, "count:flags=value;", where n means x is a number, s means y is a
// string and a dash means it is not.
int Record(lua_State* state) {
  auto* seen = static_cast<std::string*>(NLuaScriptRunner::Context(state));
  const int top = lua_gettop(state);
  // Reads as "the last two arguments": x, y.
  const int x = NLuaScriptRunner::ArgumentFromEnd(state, 2, 1);
  // Positions count from the end, so extra leading arguments are skipped: for Record(9, 2.9, 'b')
  // x is 2.9 and y is 'b'. With Record('x') the one argument is y and x is missing.
  const int y = NLuaScriptRunner::ArgumentFromEnd(state, 2, 2);
  *seen += std::to_string(top) + ":" + (NLuaScriptRunner::IsNumber(state, x) ? "n" : "-") +
           (NLuaScriptRunner::IsString(state, y) ? "s" : "-") + "=" +
           std::to_string(NLuaScriptRunner::ToInt32(state, x)) + ";";
  return NLuaScriptRunner::Answer(state, true, "good");
}

TEST(NLuaScriptRunnerTest, FunctionsReadTheirLastArgumentsSafely) {
  TempDir dir;
  WriteFile(dir.File("s.lua"),
            "Record(1, 'a')  Record(9, 2.9, 'b')  Record('x')  Record()\n"
            "Record(-7.9, 's') Record(1e12, 's') Record(-1e12, 's') Record(0/0, 's')\n"
            "function main() return true, 'good' end\n");
  std::string seen;
  // The string must outlive the run, since Record writes to it through the context pointer.
  ASSERT_TRUE(NLuaScriptRunner::Run(dir.File("s.lua"), "T", "T", {{"Record", Record}}, &seen));
  // Too few arguments read as missing, never below the call's own stack;
  // numbers truncate toward zero and stop at the 32-bit ends; NaN is 0.
  EXPECT_EQ(seen,
            "2:ns=1;3:ns=2;1:-s=0;0:--=0;"
            "2:ns=-7;2:ns=2147483647;2:ns=-2147483648;2:ns=0;");
}

}  // namespace
