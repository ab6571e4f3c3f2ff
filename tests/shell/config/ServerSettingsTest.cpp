#include "shell/config/ServerSettings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/NLogWriter.h"
#include "shell/config/CInfoScript.h"

namespace {

class RecordingLog : public NLogWriter {
 public:
  void WriteLine(bool, const char*, int, const char* text) override { lines.emplace_back(text); }
  bool IsOutputEnabled() const override { return true; }
  std::vector<std::string> lines;
};

ServerSettings ReadFrom(const std::string& content, RecordingLog& log, bool* ok = nullptr) {
  CInfoScript config;
  config.LoadFromText(content);
  ServerSettings settings;
  const bool read = settings.Read(config, &log);
  if (ok != nullptr) *ok = read;
  return settings;
}

TEST(ServerSettingsTest, DefaultsAndTheirLogLines) {
  RecordingLog log;
  bool ok = false;
  const ServerSettings s = ReadFrom("SERVER_TYPE 2\n", log, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(s.server_type, 2);
  EXPECT_EQ(s.adult_check, 0);
  EXPECT_EQ(s.user_limit, 0);
  EXPECT_EQ(s.keep_alive_interval_ms, 600000u);
  EXPECT_EQ(s.max_user_slots, 0);
  EXPECT_TRUE(s.delete_enabled);
  EXPECT_TRUE(s.make_enabled);
  EXPECT_FALSE(s.mode_pvp);
  EXPECT_EQ(s.level_limit, 5);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "ADULT_CHECK (Off)\n",
                           "USERKEEP_BY_CH_PING  10 min\n",
                           "USER SLOT (Max: 0) (Normal: 0) (Bill: 0) (Premium: 0) (Producible: 0)",
                           "Kelvane Public IP: 127.0.0.1 (16777343)",
                       }));
}

TEST(ServerSettingsTest, KeysOverrideTheDefaults) {
  RecordingLog log;
  const ServerSettings s = ReadFrom(
      "SERVER_TYPE 1\nADULT_CHECK 1\nMAX_CONNECT_WORLD_USER 500\nUSERKEEP_BY_CH_PING 0\n"
      "MAX_USER_SLOT abc\nNORMAL_USER_SLOT 9\nPREMIUM_USER_SLOT 12\nBILL_USER_SLOT 11\n"
      "DEFAULT_PRODUCIBLE_SLOT 9\nMODEPVP\nKELVANE_PUBLIC_IP 10.1.2.200\n"
      "ENABLE_DELETE_CHARACTER 0\nENABLE_MAKE_CHARACTER 0\n",
      log);
  EXPECT_EQ(s.adult_check, 1);
  EXPECT_EQ(s.user_limit, 500);
  EXPECT_EQ(s.keep_alive_interval_ms, 0u);  // every ping renews
  EXPECT_EQ(s.max_user_slots, 0);           // not a number
  EXPECT_EQ(s.premium_user_slots, 12);
  EXPECT_TRUE(s.mode_pvp);
  EXPECT_FALSE(s.delete_enabled);
  EXPECT_FALSE(s.make_enabled);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "ADULT_CHECK (On)\n",
                           "USERKEEP_BY_CH_PING  0 min\n",
                           "USER SLOT (Max: 0) (Normal: 9) (Bill: 11) (Premium: 12) (Producible: 9)",
                           "MODE : MOVE TO PVP",
                           "Kelvane Public IP: 10.1.2.200 (-939392758)",
                       }));
}

TEST(ServerSettingsTest, ServerTypeIsRequired) {
  RecordingLog log;
  bool ok = true;
  ReadFrom("ADULT_CHECK 1\nSERVER_TYPE 1 // commented out\n", log, &ok);
  EXPECT_FALSE(ok);
}

TEST(ServerSettingsTest, ParseAddressReadsFourNumbers) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"127.0.0.1", 0x0100007Fu}, {"1.2.3.4", 0x04030201u}, {"256.1.1.1", 0x01010100u},
      {"10.0", 0x0000000Au},      {"x", 0u},                {"99999999999.1.1.1", 0x010101FFu},
  };
  for (const auto& [text, address] : cases) {
    EXPECT_EQ(ServerSettings::ParseAddress(text), address) << text;
  }
}

}  // namespace
