#include "framework/platform/CodePage.h"

#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodePageTest, KoreanTextBecomesCp949) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII 123", "plain ASCII 123"},
      {"\xEA\xB0\x80", "\xB0\xA1"},                       // U+AC00
      {"[\xED\x95\x9C] ok", "[\xC7\xD1] ok"},             // U+D55C between ASCII
      {"\xF0\x9F\x98\x80!", "?!"},                        // an emoji has no CP949 form
      {std::string("a\xFF" "b"), "a?b"},                  // not UTF-8
      {"cut \xEA\xB0", "cut ?"},                          // a sequence cut at the end
      {"", ""},
  };
  for (const auto& [utf8, cp949] : cases) EXPECT_EQ(CodePage::Utf8ToCp949(utf8), cp949) << utf8;
}

TEST(CodePageTest, OnlyWholeCp949IsCp949) {
  const std::pair<std::string, bool> cases[] = {
      {"Plain 123", true},
      {"\xC7\xD1\xB1\xDB", true},       // U+D55C U+AE00
      {"\x81\x41", true},                 // U+AC02, beyond KS X 1001
      {"\xC9\xA1", false},                // the user-defined area: no standard character
      {"a\xB0", false},                    // cut short
      {"\xB0\x20", false},                // no second byte
      {"\xFF\xFF", false},
      {"\x80", false},
      {"\xEA\xB0\x80", false},           // UTF-8 of U+AC00 is not CP949
      {"", true},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(CodePage::IsCp949(text), valid) << testing::PrintToString(text);
  }
}

TEST(CodePageTest, LongTextsAreConvertedWhole) {
  std::string utf8;
  std::string cp949;
  for (int i = 0; i < 1000; ++i) {
    utf8 += "\xEA\xB0\x80x";
    cp949 += "\xB0\xA1x";
  }
  EXPECT_EQ(CodePage::Utf8ToCp949(utf8), cp949);
}

}  // namespace
}  // namespace platform
