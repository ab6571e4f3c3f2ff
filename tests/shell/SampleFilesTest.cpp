// The files of run-template/ are valid input for the readers that start-up
// runs on them.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "BoxRecorder.h"
#include "shell/config/CCharacterConfig.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/filter/CRestrictedMapList.h"
#include "shell/config/CStartMapMgr.h"
#include "shell/config/ServerSettings.h"

namespace {

// The readers get this folder explicitly, so the tests do not depend on the working directory.
const std::string kDir = HSVR_RUN_TEMPLATE_DIR;

// Both instances are destroyed after each test, including the filter test, which creates neither,
// so DestroyInstance must accept that there is nothing to destroy. The recorder catches message
// boxes, so a reader's complaint can be checked.
class SampleFilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CCharacterConfig::DestroyInstance();
    CStartMapMgr::DestroyInstance();
  }
  BoxRecorder boxes_;
};

// The expected values repeat what the sample files hold, so a change to a sample needs the same
// change here. The settings are read from the loaded configuration, which therefore comes first.
TEST_F(SampleFilesTest, ConfigurationAndScriptsLoad) {
  ASSERT_TRUE(CCharacterConfig::CreateInstanceIn(kDir));
  const CCharacterConfig& config = *InstanceCCharacterConfig();
  EXPECT_EQ(config.GetGameDBPassword(), "hsvr-sample");
  EXPECT_EQ(config.GetGlobalDBPassword(), "hsvr-sample");
  EXPECT_TRUE(config.IsOutputCriticalLog());
  EXPECT_FALSE(config.IsIndoor());
  ServerSettings settings;
  EXPECT_TRUE(settings.Read(config, nullptr));
  EXPECT_EQ(settings.max_user_slots, 15);

  ASSERT_TRUE(CStartMapMgr::CreateInstanceIn(kDir));
  EXPECT_EQ(InstanceCStartMapMgr()->CountForTest(CStartMapMgr::kJobNovice), 2u);
  EXPECT_EQ(InstanceCStartMapMgr()->CountForTest(CStartMapMgr::kJobDoSummoner), 1u);
  // Checked last, so it covers the configuration, the settings and the start maps together.
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(SampleFilesTest, FiltersLoad) {
  CForbiddenNameFilter filter;
  ASSERT_TRUE(filter.LoadForbiddenWords(kDir + "/character.preventName.txt"));
  ASSERT_TRUE(filter.LoadCharacterClasses(kDir + "/character.preventAscii.txt"));
  EXPECT_TRUE(filter.IsForbidden("Game Master GM"));
  EXPECT_TRUE(filter.IsForbidden("a d m i n"));
  // The escape is a real tab character followed by "here".
  EXPECT_TRUE(filter.IsForbidden("tab\there"));
  // The counter-check: a filter that forbade every name would pass the three checks above.
  EXPECT_FALSE(filter.IsForbidden("Swordsman"));

  CRestrictedMapList maps;
  EXPECT_EQ(maps.LoadRestrictedMaps(kDir + "/character.RestrictedMapNameList.txt"), 2);
  EXPECT_TRUE(maps.IsRestrictedMap("EVENT_HALL"));

  CPermissionIpList permitted;
  // The result of the load shows only in the list, so the size and the lookup below are what check
  // it.
  permitted.Load(kDir + "/character.PermissionIpList.txt");
  EXPECT_EQ(permitted.size(), 1u);
  EXPECT_TRUE(permitted.IsListed(0x0100007Fu));
}

}  // namespace
