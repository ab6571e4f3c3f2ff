/*
 * Runs the character configuration against a temporary folder holding character.config.txt and
 * CharacterConfig.lua, then checks the values, switches and message boxes that result. The fixture
 * has to write both files before the object is made. Tests about the text file construct the
 * object directly and ask IsOk, while tests about the script go through CreateInstanceIn and read
 * the shared instance. Failures are observed through the recorded boxes, whose titles and texts
 * are compared exactly.
 */
#include "shell/config/CCharacterConfig.h"

#include <string>

#include <gtest/gtest.h>

#include "shell/BoxRecorder.h"
#include "shell/ShellFiles.h"
#include "shell/crypt/CStringCrypt.h"
#include "support/TempDir.h"

namespace {

// main reports success as the pair true, "good". A false first result makes CreateInstanceIn fail
// and puts the second result in a box.
constexpr const char* kGoodScript = "function main() return true, \"good\" end\n";

class CCharacterConfigTest : public ::testing::Test {
 protected:
  // The instance is static and would outlive the fixture, so it is destroyed here, which also
  // happens when a test stops at an ASSERT. Tests that build a local object reach this with no
  // instance set.
  void TearDown() override { CCharacterConfig::DestroyInstance(); }

  std::string Encoded(const std::string& plain) const { return CStringCrypt().Encode(plain); }
  // Both files are written on each call, so a loop can call this again and have the next object
  // read the new content.
  void WriteConfig(const std::string& content, const std::string& script = kGoodScript) {
    WriteFile(dir_.File("character.config.txt"), content);
    WriteFile(dir_.File("CharacterConfig.lua"), script);
  }
  // "game pw" holds a blank, which would split it into two words in the file. The encoded form
  // uses an alphabet without blanks, so it stays one word.
  std::string Passwords() const {
    return "GAME_DBPW " + Encoded("game pw") + "\nUSER_DBPW " + Encoded("user") +
           "\nGLOBAL_DBPW " + Encoded("global") + "\n";
  }

  TempDir dir_;
  BoxRecorder boxes_;
};

TEST_F(CCharacterConfigTest, DecodesThePasswordsAndReadsTheDeleteDelay) {
  WriteConfig(Passwords() + "character_delete_delay_second 300\n");
  CCharacterConfig config(dir_.path());
  ASSERT_TRUE(config.IsOk());
  EXPECT_EQ(config.GetGameDBPassword(), "game pw");
  EXPECT_EQ(config.GetUserDBPassword(), "user");
  EXPECT_EQ(config.GetGlobalDBPassword(), "global");
  EXPECT_EQ(config.GetDeleteDelaySecond(), 300);
  EXPECT_FALSE(config.IsIndoor());
  EXPECT_FALSE(config.IsOutputCriticalLog());
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(CCharacterConfigTest, DefaultsWithoutOptionalKeys) {
  WriteConfig("GAME_DBPW\nUSER_DBPW\nGLOBAL_DBPW\n");  // keys without values: empty passwords
  CCharacterConfig config(dir_.path());
  ASSERT_TRUE(config.IsOk());
  EXPECT_EQ(config.GetGameDBPassword(), "");
  EXPECT_EQ(config.GetDeleteDelaySecond(), 60);
}

// A missing key fails, while a key without a value passes as the empty password. Seven characters
// are not a multiple of three, so in the second case the decoder's "radix error" comes on a line
// of its own before the usual text.
TEST_F(CCharacterConfigTest, PasswordFailuresStopAtTheFirstAndAreShown) {
  struct Case {
    const char* name;
    std::string content;
    std::string box;
  };
  const Case cases[] = {
      {"game password missing", "USER_DBPW\nGLOBAL_DBPW\n",
       "db password fail character.config.txt->GAME_DBPW"},
      {"user password of seven characters",
       "GAME_DBPW\nUSER_DBPW KKKKKKK\nGLOBAL_DBPW\n",
       "radix error\ndb password fail character.config.txt->USER_DBPW"},
      {"global password missing", "GAME_DBPW\nUSER_DBPW\n",
       "db password fail character.config.txt->GLOBAL_DBPW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes pile up over the loop, so the count is taken first and each case must add exactly one.
    const size_t before = boxes_.boxes().size();
    WriteConfig(c.content);
    CCharacterConfig config(dir_.path());
    EXPECT_FALSE(config.IsOk());
    // This has to be an ASSERT, because back() on an empty list is undefined.
    ASSERT_EQ(boxes_.boxes().size(), before + 1);
    EXPECT_EQ(boxes_.boxes().back().title, "database password fail");
    EXPECT_EQ(boxes_.boxes().back().text, c.box);
  }
}

// The switches are called outside main, so they run with the body of the script, before main is
// called. A wrong answer there trips the Lua assert.
TEST_F(CCharacterConfigTest, TheScriptSetsTheSwitches) {
  WriteConfig(Passwords(),
              "local ok, text = KelvaneIndoorVer(true)\n"
              "assert(ok and text == 'good')\n"
              "SetOutputCriticalLog(true)\n"
              "function main() return true, 'good' end\n");
  // Stops the test on failure, since the instance would be null and the next lines dereference it.
  ASSERT_TRUE(CCharacterConfig::CreateInstanceIn(dir_.path()));
  EXPECT_TRUE(InstanceCCharacterConfig()->IsIndoor());
  EXPECT_TRUE(InstanceCCharacterConfig()->IsOutputCriticalLog());
}

// The second result of main becomes the box text after "error found :", and no instance remains,
// so callers must look at the result before using the pointer.
TEST_F(CCharacterConfigTest, AFailingScriptDestroysTheConfiguration) {
  WriteConfig(Passwords(), "function main() return false, 'no indoor flag' end\n");
  EXPECT_FALSE(CCharacterConfig::CreateInstanceIn(dir_.path()));
  EXPECT_EQ(InstanceCCharacterConfig(), nullptr);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "CAccountConfigMgr");
  EXPECT_EQ(boxes_.boxes()[0].text, "error found :no indoor flag");
}

// Arguments are counted from the end of the call: KelvaneIndoorVer(1, false) passes because its
// last argument is a boolean. The number test follows Lua's conversion, so '12' passes and 'x'
// does not.
TEST_F(CCharacterConfigTest, ScriptFunctionsTestTheKindOfTheirArgument) {
  // Each line: the call, then the answer expected; main reports the first mismatch.
  WriteConfig(Passwords(), R"(
    local cases = {
      {function() return KelvaneIndoorVer(1) end, false, 'argument 1st is must boolean'},
      {function() return KelvaneIndoorVer() end, false, 'argument 1st is must boolean'},
      {function() return KelvaneIndoorVer(1, false) end, true, 'good'},
      {function() return SetOutputCriticalLog('yes') end, false, 'argument 1st is must boolean'},
      {function() return SetDefaultMaxStoreCnt('12') end, true, 'good'},
      {function() return SetDefaultMaxStoreCnt('x') end, false, 'argument 1st is must number'},
      {function() return SetFatigue(true, 1) end, true, 'good'},
      {function() return SetFatigue(1, true) end, false, 'argument 1st is must boolean'},
      {function() return TribeCharMakeBlock_Add(3, 'x') end, true, 'good'},
      {function() return TribeCharMakeBlock_Add({}) end, false, 'argument 1st is must number'},
      {function() return SetSecretScanSystemActive(true) end, true, 'good'},
      {function() return SetSecretScanSystemLogOutput(0) end, false, 'argument 1st is must boolean'},
      {function() return SetSecretScanSystemServerCommunicationTimeOutSEC(30) end, true, 'good'},
      {function() return SetSecretScanSystemServerCommunicationTimeOutSEC(nil) end, false,
       'argument 1st is must number'},
    }
    function main()
      for i, c in ipairs(cases) do
        local ok, text = c[1]()
        if ok ~= c[2] or text ~= c[3] then
          return false, 'case ' .. i .. ': ' .. tostring(ok) .. ' ' .. tostring(text)
        end
      end
      return true, 'good'
    end
  )");
  // On failure the text of the first box is printed, which carries the case number that main
  // built. The list is tested first because creation could fail without a box.
  ASSERT_TRUE(CCharacterConfig::CreateInstanceIn(dir_.path()))
      << (boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text);
  EXPECT_FALSE(InstanceCCharacterConfig()->IsIndoor());  // the (1, false) call set false
}

// The cut falls after the fourth slash from the end. "/a/b/c/Server" has four, so its leading
// slash goes; "/b/c/Server" has three and stays whole. In the last case the file name is cut from
// 300 to 256 characters, while the folder before it is kept.
TEST(CCharacterConfigPathTest, ExecutablePathTailKeepsThreeFolders) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/hsvr/build/src/shell/CharacterServer", "build/src/shell/CharacterServer"},
      {"/a/b/c/Server", "a/b/c/Server"},
      {"/b/c/Server", "/b/c/Server"},
      {"Server", "Server"},
      {"/x/" + std::string(300, 'y'), "/x/" + std::string(256, 'y')},
  };
  for (const auto& [path, tail] : cases) {
    EXPECT_EQ(CCharacterConfig::ExecutablePathTail(path), tail) << path;
  }
}

}  // namespace
