/*
 * Checks the key/value reader on literal text, on files in a temporary folder and through its
 * static number reader. A line gives at most one pair, its first word in upper case as the key and
 * its second as the value. Lookups ignore case and tell an absent key, nullopt, from a key with an
 * empty value. Loading a second file drops the pairs of the first, and a file that cannot be
 * opened ends the process.
 */
#include "shell/config/CInfoScript.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "shell/log/FatalError.h"
#include "support/TempDir.h"

namespace {

TEST(CInfoScriptTest, FileFormatRules) {
  // "LONG " takes 5 of the 255 characters of a piece, leaving room for 250 of the 300; the other
  // 50 become the key of the next piece.
  const std::string long_value(300, 'v');
  const std::string key255(255, 'K');
  struct Case {
    const char* name;
    std::string content;
    std::string key;
    std::optional<std::string> value;
  };
  // A piece needs at least three characters, its line break included: "AB" has two and is skipped,
  // "AB\n" has three and counts. The explicit length 13 keeps the zero byte inside the string.
  const Case cases[] = {
      {"lower-case key found upper-case", "adult_check 1\n", "ADULT_CHECK", "1"},
      {"lookup in any case", "ADULT_CHECK 1\n", "Adult_Check", "1"},
      {"value keeps its case", "DSN Mixed.Case\n", "DSN", "Mixed.Case"},
      {"comment anywhere skips the line", "SERVER_TYPE 1 // free\n", "SERVER_TYPE", std::nullopt},
      {"later line wins", "SERVER_TYPE 1\nSERVER_TYPE 3\n", "SERVER_TYPE", "3"},
      {"key alone has an empty value", "LOGIN\n", "LOGIN", ""},
      {"third word ignored", "KEY one two\n", "KEY", "one"},
      {"blanks and tabs around words", " \t KEY \t val \n", "KEY", "val"},
      {"one character and a break are too short", "A\n", "A", std::nullopt},
      {"two characters at the end of the file are too short", "X 1\nAB", "AB", std::nullopt},
      {"two characters and a break are enough", "AB\n", "AB", ""},
      {"CRLF is one line break", "K1 v\r\nK2 w\r\n", "K2", "w"},
      {"a blank line yields nothing", "   \t  \n", "", std::nullopt},
      {"bytes after a zero byte are not seen", std::string("KEY\0HIDDEN v\n", 13), "KEY", ""},
      {"binary bytes are kept in the value", "BIN \x01\xff\x80\n", "BIN", "\x01\xff\x80"},
      {"a long line is read in 255-character pieces",
       "LONG " + long_value + "\n", "LONG", std::string(250, 'v')},
      {"the rest of the long line is a line of its own",
       "LONG " + long_value + "\n", std::string(50, 'V'), ""},
      {"lookup uses the first 255 characters of the key", key255 + "\n", key255 + "EXTRA", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case keeps earlier pairs out of the lookup.
    CInfoScript script;
    script.LoadFromText(c.content);
    EXPECT_EQ(script.Get(c.key), c.value);
  }
}

TEST(CInfoScriptTest, LoadReplacesThePairsOfTheFile) {
  TempDir dir;
  WriteFile(dir.File("a.txt"), "FIRST 1\nSECOND 2\n");
  WriteFile(dir.File("b.txt"), "THIRD 3\n");
  CInfoScript script;
  EXPECT_TRUE(script.Load(dir.File("a.txt")));
  EXPECT_EQ(script.size(), 2u);
  EXPECT_TRUE(script.Load(dir.File("b.txt")));
  EXPECT_EQ(script.Get("FIRST"), std::nullopt);
  EXPECT_EQ(script.GetNumber("THIRD", -1), 3);
  EXPECT_EQ(script.GetNumber("ABSENT", -1), -1);
}

TEST(CInfoScriptTest, MissingFileIsAFatalStop) {
  TempDir dir;
  CInfoScript script;
  // The exit happens in a child process, so the test run itself goes on. The last argument is a
  // pattern matched against the child's error output.
  EXPECT_EXIT(script.Load(dir.File("character.config.txt")),
              ::testing::ExitedWithCode(kFatalExitCode),
              "/character.config.txt open failed!");
}

// Leading blanks and one sign are accepted, then digits up to the first other character: "0x10"
// stops at the x and gives 0. Without digits the result is 0, and values beyond 32 bits clamp to
// the nearest limit instead of wrapping.
TEST(CInfoScriptTest, NumbersAreReadLikeTheCRuntime) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12},   {"  -7x", -7}, {"+3", 3},  {"abc", 0}, {"", 0}, {"0x10", 0}, {"- 5", 0},
      {"99999999999", std::numeric_limits<int32_t>::max()},
      {"-99999999999", std::numeric_limits<int32_t>::min()},
      {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(CInfoScript::ReadNumber(text), value) << text;
}

}  // namespace
