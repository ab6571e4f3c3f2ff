/*
 * Checks INI-style parsing by handing text to ProfileFile::Parse, or a path to ProfileFile::Load,
 * and asking GetString for a key of section ip. A table covers the syntax rules; the other tests
 * cover the length limit and loading from disk. Each lookup passes the same fallback, so a missing
 * key can be told from a key whose value is empty.
 */
#include "framework/platform/ProfileFile.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace platform {
namespace {

constexpr const char* kDefault = "xxx.xxx.xxx.xxx";

TEST(ProfileFileTest, ReadsValuesLikeWindowsProfiles) {
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    std::string expected;
  };
  // The binary case needs explicit lengths because its value holds a zero byte, which would end a
  // plain C string. Its 16 bytes are 5 for the section line, 7 for "public=" and 4 for the value,
  // so the final newline is left out.
  const Case cases[] = {
      {"plain", "[ip]\npublic=203.0.113.7\nprivate=10.0.0.2\n", "public", "203.0.113.7"},
      {"crlf and blanks", "[ip]\r\n  private =  10.0.0.2  \r\n", "private", "10.0.0.2"},
      {"names ignore case", "[IP]\nPUBLIC=1.2.3.4\n", "Public", "1.2.3.4"},
      {"quotes removed", "[ip]\npublic=\"1.2.3.4\"\n", "public", "1.2.3.4"},
      {"first key wins", "[ip]\npublic=1.1.1.1\npublic=2.2.2.2\n", "public", "1.1.1.1"},
      {"other section", "[net]\npublic=1.1.1.1\n", "public", kDefault},
      {"before any section", "public=1.1.1.1\n[ip]\n", "public", kDefault},
      {"comment line", "[ip]\n;public=1.1.1.1\n", "public", kDefault},
      {"missing key", "[ip]\nprivate=10.0.0.2\n", "public", kDefault},
      {"empty value", "[ip]\npublic=\n", "public", ""},
      {"section reopened", "[ip]\n[x]\nk=v\n[ip]\npublic=9.9.9.9", "public", "9.9.9.9"},
      {"binary bytes", std::string("[ip]\npublic=\x01\xff\x00z\n", 16), "public",
       std::string("\x01\xff\x00z", 4)},
      {"unclosed section", "[ip\npublic=5.5.5.5\n", "public", "5.5.5.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileFile::Parse(c.text).GetString("ip", c.key, kDefault), c.expected) << c.name;
  }
}

TEST(ProfileFileTest, ValueIsCutToTheBuffer) {
  const ProfileFile profile = ProfileFile::Parse("[ip]\npublic=" + std::string(400, '7') + "\n");
  EXPECT_EQ(profile.GetString("ip", "public", kDefault).size(), 259u);
  // One place of the size is kept back: 4 yields three characters.
  EXPECT_EQ(profile.GetString("ip", "public", kDefault, 4), "777");
}

TEST(ProfileFileTest, LoadsAFileAndTreatsAMissingOneAsEmpty) {
  TempDir dir;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load reads it.
  std::ofstream(dir.File("myip.ini")) << "[ip]\npublic=203.0.113.7\n";
  EXPECT_EQ(ProfileFile::Load(dir.File("myip.ini")).GetString("ip", "public", kDefault),
            "203.0.113.7");
  EXPECT_EQ(ProfileFile::Load(dir.File("absent.ini")).GetString("ip", "public", kDefault),
            kDefault);
}

}  // namespace
}  // namespace platform
