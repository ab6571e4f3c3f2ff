/*
 * Checks the list of restricted maps, which is loaded from text lines and matched without regard
 * to case. Loading returns the number of names stored, or -1 when the file cannot be opened.
 */
#include "shell/filter/CRestrictedMapList.h"

#include <string>

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "support/TempDir.h"

namespace {

TEST(CRestrictedMapListTest, LoadsNamesAndMatchesTheirFirstSixteenCharacters) {
  TempDir dir;
  WriteFile(dir.File("maps.txt"),
            "// guild_vs1 is commented out\n"
            "prt_fild01 // the field near the town\n"
            "\n"
            "   \r\n"
            "abcdefghijklmnopqrst\r\n"
            "ThisNameHasMoreThan24Characters\n");
  CRestrictedMapList list;
  // A comment removes just the rest of its line, so prt_fild01 counts; blank lines do not.
  ASSERT_EQ(list.LoadRestrictedMaps(dir.File("maps.txt")), 3);
  // Names are stored in their own case and cut to 24 characters, though matching looks at 16.
  EXPECT_EQ(list.names()[2], "ThisNameHasMoreThan24Cha");

  const std::pair<const char*, bool> cases[] = {
      {"PRT_FILD01", true},          {"prt_fild01", true},
      {"prt_fild0", false},          {"prt_fild011", false},
      {"guild_vs1", false},          {"ABCDEFGHIJKLMNOPzzzz", true},
      {"abcdefghijklmnop", true},    {"abcdefghijklmno", false},
      {"thisnamehasmoretXX", true},   {"", false},
  };
  for (const auto& [name, restricted] : cases) EXPECT_EQ(list.IsRestrictedMap(name), restricted) << name;
}

TEST(CRestrictedMapListTest, LongLinesAreReadInPieces) {
  CRestrictedMapList list;
  // 127 characters, then the rest of the line is a piece of its own.
  const std::string line = "first" + std::string(122, ' ') + "second\n";
  // 5 + 122 characters fill the first piece, so "second" starts the next and is counted
  // separately.
  EXPECT_EQ(list.LoadRestrictedMapsFromText(line), 2);
  EXPECT_TRUE(list.IsRestrictedMap("second"));
}

TEST(CRestrictedMapListTest, MissingFileGivesMinusOne) {
  TempDir dir;
  CRestrictedMapList list;
  EXPECT_EQ(list.LoadRestrictedMaps(dir.File("character.RestrictedMapNameList.txt")), -1);
  // A failed load leaves the list usable, with no match for this name.
  EXPECT_FALSE(list.IsRestrictedMap("prontera"));
}

}  // namespace
