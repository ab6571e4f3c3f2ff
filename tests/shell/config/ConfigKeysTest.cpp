// The check of character.config.txt's keys: which lines it names, with which
// line number and text, and which it lets pass.
#include "shell/config/ConfigKeys.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/config/CCharacterConfig.h"
#include "shell/config/CInfoScript.h"
#include "shell/config/ServerSettings.h"

namespace {

TEST(ConfigKeysTest, NamesUnknownKeysAndNumbersThatAreNot) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> problems;
  } cases[] = {
      {"known keys of every kind pass",
       "SERVER_TYPE 0\nKELVANE_PUBLIC_IP 10.0.0.1\nMODEPVP\nnormal_user_slot -3\n"
       "MAX_USER_SLOT +15\n",
       {}},
      {"a misspelt key is unknown",
       "SERVER_TYPE 0\nNORMAL_USER_SLOTS 9\n",
       {"f.txt line 2: unknown key \"NORMAL_USER_SLOTS\" (value \"9\")"}},
      {"a word where a number belongs", "NORMAL_USER_SLOT nine\n",
       {"f.txt line 1: NORMAL_USER_SLOT \"nine\" is not a number (read as 0)"}},
      {"digits followed by other characters", "MAX_USER_SLOT 12x\n",
       {"f.txt line 1: MAX_USER_SLOT \"12x\" is not a number (read as 12)"}},
      {"a numeric key without a value", "ADULT_CHECK\n",
       {"f.txt line 1: ADULT_CHECK \"\" is not a number (read as 0)"}},
      {"a sign alone", "SERVER_TYPE -\n",
       {"f.txt line 1: SERVER_TYPE \"-\" is not a number (read as 0)"}},
      {"a text key takes any word", "CHARACTER_PASSWORD_KEY nine\nGAME_DBPW x\n", {}},
      {"comment and blank lines count as lines, CRLF is one break",
       "// header\r\n\r\n   \nBOGUS 1\r\n",
       {"f.txt line 4: unknown key \"BOGUS\" (value \"1\")"}},
      {"every problem, in file order",
       "BOGUS 1\nSERVER_TYPE one\nbogus 2\n",
       {"f.txt line 1: unknown key \"BOGUS\" (value \"1\")",
        "f.txt line 2: SERVER_TYPE \"one\" is not a number (read as 0)",
        "f.txt line 3: unknown key \"bogus\" (value \"2\")"}},
  };
  for (const auto& c : cases) {
    CInfoScript config;
    config.LoadFromText(c.text);
    EXPECT_EQ(FindConfigKeyProblems(config, "f.txt"), c.problems) << c.name;
  }
}

// The table and the keys the run template's file sets agree: a key added to
// the server but not to the table would be named at every start.
TEST(ConfigKeysTest, TheSampleConfigurationHasNoProblem) {
  CInfoScript config;
  ASSERT_TRUE(config.Load(HSVR_RUN_TEMPLATE_DIR "/character.config.txt"));
  ASSERT_GT(config.size(), 10u);
  EXPECT_EQ(FindConfigKeyProblems(config, "character.config.txt"), std::vector<std::string>{});
}

// Every key the server's readers ask the configuration for is in the table,
// so a key added to a reader but not to the table fails here rather than
// being named as unknown at every start.
TEST(ConfigKeysTest, EveryKeyTheReadersAskForIsKnown) {
  CCharacterConfig config(HSVR_RUN_TEMPLATE_DIR);
  ASSERT_TRUE(config.IsOk());
  ServerSettings settings;
  ASSERT_TRUE(settings.Read(config, nullptr));
  settings.ReadPvpMode(config, nullptr);
  settings.ReadLate(config, nullptr);
  std::set<std::string> known;
  for (const ConfigKey& key : KnownConfigKeys()) known.insert(key.name);
  const std::set<std::string> asked = config.AskedKeys();
  ASSERT_GT(asked.size(), 10u);
  for (const std::string& key : asked) EXPECT_EQ(known.count(key), 1u) << key;
}

}  // namespace
