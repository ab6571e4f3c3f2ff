#include "shell/filter/CForbiddenNameFilter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ShellFiles.h"
#include "support/TempDir.h"

namespace {

// 256 class words: every byte kept except the listed ignored and forbidden ones.
std::string ClassFile(const std::string& ignored, const std::string& forbidden, int count = 256) {
  std::string text;
  for (int b = 0; b < count; ++b) {
    char word = '0';
    if (ignored.find(static_cast<char>(b)) != std::string::npos) word = '1';
    // Tested last, so a byte in both lists is written as forbidden.
    if (forbidden.find(static_cast<char>(b)) != std::string::npos) word = '2';
    text += word;
    // Commas, blanks and line breaks are mixed so that the loader has to accept all three. With
    // one separator per word, the word of byte b stands at position 2 x b.
    text += (b % 16 == 15) ? "\n" : (b % 2 == 0 ? "," : " ");
  }
  return text;
}

class CForbiddenNameFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("words.txt"), "Bad  word\n// a whole comment line: admin\nGM // gm only\n");
    // A failed ASSERT here keeps the test body from running with an empty word list.
    ASSERT_TRUE(filter_.LoadForbiddenWords(dir_.File("words.txt")));
  }

  TempDir dir_;
  CForbiddenNameFilter filter_;
};

// The file order would be bad, word, gm; sorting by length puts gm first.
TEST_F(CForbiddenNameFilterTest, WordsAreLowerCaseByLengthWithoutComments) {
  EXPECT_EQ(filter_.words(), (std::vector<std::string>{"gm", "bad", "word"}));
}

// A missing table switches the class check off. Blanks then stay in the name, so "b a d" passes,
// and the empty name is refused.
TEST_F(CForbiddenNameFilterTest, WithoutClassFileNamesCompareInLowerCase) {
  EXPECT_FALSE(filter_.LoadCharacterClasses(dir_.File("missing.txt")));
  EXPECT_FALSE(filter_.IsClassCheckOn());
  const std::pair<const char*, bool> cases[] = {
      {"BaDguy", true}, {"xxGMxx", true}, {"goodname", false}, {"admin", false},
      {"b a d", false}, {" ", false},     {"", true},
  };
  for (const auto& [name, forbidden] : cases) EXPECT_EQ(filter_.IsForbidden(name), forbidden) << name;
}

TEST_F(CForbiddenNameFilterTest, ClassFileIgnoresAndForbidsBytes) {
  WriteFile(dir_.File("classes.txt"), ClassFile(" _", "#"));
  ASSERT_TRUE(filter_.LoadCharacterClasses(dir_.File("classes.txt")));
  const std::pair<const char*, bool> cases[] = {
      {"b a d", true},      // blanks cannot hide a word
      {"W_O_R_D", true},
      {"   ", true},        // nothing left to compare
      {"_ _", true},
      {"nice#", true},      // a forbidden byte
      {"Nice Name", false},
  };
  for (const auto& [name, forbidden] : cases) EXPECT_EQ(filter_.IsForbidden(name), forbidden) << name;
}

// Names are CP949: the second byte of a double-byte character may look like
// a capital letter, and a word's bytes may appear across two characters.
// Neither makes a name forbidden; Hangul words and ASCII words after Hangul
// still do.
TEST_F(CForbiddenNameFilterTest, Cp949NamesMatchWholeCharacters) {
  const std::string operator_word = "\xBF\xEE\xBF\xB5\xC0\xDA";  // U+C6B4 U+C601 U+C790
  filter_.LoadForbiddenWordsFromText(operator_word + " \x81\x61 \xA1\xB3 \x81\x41 GM");
  // U+AC02 (0x81 0x41) stays itself in the list instead of becoming U+AC35
  // (0x81 0x61); words of one length keep their file order.
  EXPECT_EQ(filter_.words(), (std::vector<std::string>{"\x81\x61", "\xA1\xB3", "\x81\x41", "gm",
                                                      operator_word}));
  filter_.LoadForbiddenWordsFromText(operator_word + " \x81\x61 \xA1\xB3 GM");
  const std::pair<std::string, bool> cases[] = {
      {operator_word, true},
      {"x" + operator_word + "y", true},
      {"\x81\x61", true},
      {"\x81\x41", false},                   // its second byte is not a capital A
      {"\xA1\xB3", true},
      {"\xB0\xA1\xB3\xAA", false},          // U+AC00 U+B098: 0xA1 0xB3 only across the two
      {"\xC7\xD1Gm", true},                   // an ASCII word after a Hangul character
      {"\xC7\xD1\xB1\xDB", false},
  };
  for (const auto& [name, forbidden] : cases) {
    EXPECT_EQ(filter_.IsForbidden(name), forbidden) << testing::PrintToString(name);
  }
  // Classes: blanks and 0xDB ignored, 'A' and 0xB5 forbidden. A double-byte
  // character takes the stronger class of its bytes, except that a second
  // byte below 0x80 is no letter; an ignored character is dropped whole.
  filter_.LoadForbiddenWordsFromText("\xA1\xB3 \xB0\xA1");
  WriteFile(dir_.File("classes.txt"), ClassFile(" \xDB", "A\xB5"));
  ASSERT_TRUE(filter_.LoadCharacterClasses(dir_.File("classes.txt")));
  const std::pair<std::string, bool> classed[] = {
      {"\xC7\xA1 \xB3\xAA", false},     // 0xA1 0xB3 only across two characters
      {"\xBF\xEE\xBF\xB5", true},       // 0xB5 as a second byte
      {"\xB5\xBF", true},                // 0xB5 as a first byte
      {"\x81\x41", false},               // 'A' only in looks
      {"xA", true},
      {"\xB0\xDB\xA1\xA2", false},      // no 0xB0 0xA1 out of half of U+ACA1
      {"\xB0\xDB\xA1\xB3", true},
  };
  for (const auto& [name, forbidden] : classed) {
    EXPECT_EQ(filter_.IsForbidden(name), forbidden) << testing::PrintToString(name);
  }
}

TEST_F(CForbiddenNameFilterTest, WrongClassFilesFail) {
  // 255 words: refused, every byte stays kept, the check stays on.
  WriteFile(dir_.File("short.txt"), ClassFile(" ", "", 255));
  EXPECT_FALSE(filter_.LoadCharacterClasses(dir_.File("short.txt")));
  // Unlike a missing file, a faulty one leaves the check on. ClassOf answers 1 for a kept byte,
  // although the file writes it as 0.
  EXPECT_TRUE(filter_.IsClassCheckOn());
  for (int b = 0; b < 256; ++b) ASSERT_EQ(filter_.ClassOf(static_cast<unsigned char>(b)), 1) << b;

  // A wrong word at byte 40: the bytes before it take their classes, the rest keep theirs.
  std::string text = ClassFile(std::string(1, '\x01') + "\x30", "");
  // The file marks 0x01 and 0x30 as ignored. Byte 1 comes before the wrong word at 40 and takes
  // its class; 0x30 is byte 48 and stays kept.
  text[40 * 2] = 'x';
  WriteFile(dir_.File("bad.txt"), text);
  EXPECT_FALSE(filter_.LoadCharacterClasses(dir_.File("bad.txt")));
  EXPECT_EQ(filter_.ClassOf(0x01), CForbiddenNameFilter::kIgnored);
  EXPECT_EQ(filter_.ClassOf(0x30), CForbiddenNameFilter::kKept);
}

TEST(CForbiddenNameFilterLoadTest, MissingWordFileFails) {
  TempDir dir;
  CForbiddenNameFilter filter;
  EXPECT_FALSE(filter.LoadForbiddenWords(dir.File("character.preventName.txt")));
  WriteFile(dir.File("empty.txt"), "");
  // An empty file is a valid list without words, unlike a missing one.
  EXPECT_TRUE(filter.LoadForbiddenWords(dir.File("empty.txt")));
}

}  // namespace
