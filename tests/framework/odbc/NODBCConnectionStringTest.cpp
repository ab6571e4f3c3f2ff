#include "framework/odbc/NODBCConnectionString.h"

#include <fstream>

#include <gtest/gtest.h>

#include "framework/platform/ProcessInfo.h"
#include "support/TempDir.h"

namespace {

struct MaskCase {
  const char* text;
  const char* masked;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, HidesEveryPassword) {
  EXPECT_EQ(NODBCConnectionString::Mask(GetParam().text), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(
        MaskCase{"FILEDSN=/x/character.dsn;PWD=secret;", "FILEDSN=/x/character.dsn;PWD=XXX;"},
        MaskCase{"PWD=a;UID=u;PWD=b;", "PWD=XXX;UID=u;PWD=XXX;"},
        MaskCase{"PWD=;", "PWD=XXX;"},
        MaskCase{"no password here", "no password here"},
        // Letter case of the key does not matter to ODBC, so it does not here.
        MaskCase{"pwd=secret;Pwd=other;", "PWD=XXX;PWD=XXX;"},
        // A braced value may hold ';' and doubled '}': nothing of it survives.
        MaskCase{"PWD={se;c}}ret};DSN=x;", "PWD=XXX;DSN=x;"},
        // A value that runs to the end of the text is hidden as well.
        MaskCase{"DSN=x;PWD=tail", "DSN=x;PWD=XXX;"},
        MaskCase{"PWD={unclosed;x", "PWD=XXX;"},
        MaskCase{"PWD=line\nbreak;x", "PWD=XXX;x"},
        // Regression: text after a closing brace, and blanks around '=' or
        // before the brace, let part of the password through.
        MaskCase{"PWD={a}x;UID=u", "PWD=XXX;UID=u"},
        MaskCase{"PWD= {a;b};UID=u", "PWD=XXX;UID=u"},
        MaskCase{"PWD ={a;b};UID=u", "PWD=XXX;UID=u"}),
    [](const ::testing::TestParamInfo<MaskCase>& param) { return std::to_string(param.index); });

TEST(NODBCConnectionStringTest, FileDsnMakesARelativeFileAbsolute) {
  EXPECT_EQ(NODBCConnectionString::FileDsn("/etc/a.dsn", "pw"), "FILEDSN=/etc/a.dsn;PWD=pw;");
  EXPECT_EQ(NODBCConnectionString::FileDsn("character.dsn", "pw"),
            "FILEDSN=" + platform::ProcessInfo::WorkingDirectory() + "/character.dsn;PWD=pw;");
}

TEST(NODBCConnectionStringTest, FileDsnBracesAPasswordWithSeparators) {
  const std::string text = NODBCConnectionString::FileDsn("/a.dsn", "se;c}ret");
  EXPECT_EQ(text, "FILEDSN=/a.dsn;PWD={se;c}}ret};");
  EXPECT_EQ(NODBCConnectionString::Mask(text), "FILEDSN=/a.dsn;PWD=XXX;");
}

// Regression: the driver manager's own reading of FILEDSN= cut a braced
// password at its first ';' (the rest read as further keys), so the settings
// of the file go inline, each value braced where ODBC needs it.
TEST(NODBCConnectionStringTest, FileDsnHandsTheFileSettingsOverInline) {
  TempDir dir;
  std::ofstream(dir.File("a.dsn")) << "; a comment\n[ODBC]\nDriver=PostgreSQL ANSI\n"
                                      "Port = 54329\nPWD=stored\nConnSettings=SET a=1;SET b=2\n"
                                      "[Other]\nDatabase=elsewhere\n";
  EXPECT_EQ(NODBCConnectionString::FileDsn(dir.File("a.dsn"), "se;c}ret"),
            "Driver=PostgreSQL ANSI;Port=54329;ConnSettings={SET a=1;SET b=2};PWD={se;c}}ret};");
  // Without a driver the file is left to the driver manager.
  std::ofstream(dir.File("b.dsn")) << "[ODBC]\nPort=1\n";
  EXPECT_EQ(NODBCConnectionString::FileDsn(dir.File("b.dsn"), "pw"),
            "FILEDSN=" + dir.File("b.dsn") + ";PWD=pw;");
}

}  // namespace
