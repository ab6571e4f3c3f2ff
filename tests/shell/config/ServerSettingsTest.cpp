#include "shell/config/ServerSettings.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/NLogWriter.h"
#include "framework/platform/Socket.h"
#include "shell/config/CInfoScript.h"

namespace {

class RecordingLog : public NLogWriter {
 public:
  // Stores a copy of the text, so the line stays valid after the caller's buffer is gone. The
  // other arguments are not needed for the comparisons.
  void WriteLine(bool, const char*, int, const char* text) override { lines.emplace_back(text); }
  // Answers true so that code asking before it writes does not skip its lines.
  bool IsOutputEnabled() const override { return true; }
  std::vector<std::string> lines;
};

// The settings are returned even when Read fails, so a test of that case has to pass ok to learn
// of it.
ServerSettings ReadFrom(const std::string& content, RecordingLog& log, bool* ok = nullptr) {
  CInfoScript config;
  config.LoadFromText(content);
  ServerSettings settings;
  // The three steps of start-up, in its order.
  const bool read = settings.Read(config, &log);
  if (ok != nullptr) *ok = read;
  if (read) {
    settings.ReadPvpMode(config, &log);
    settings.ReadLate(config, &log);
  }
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
  EXPECT_EQ(s.client_listen_backlog, ServerSettings::kDefaultClientListenBacklog);
  EXPECT_EQ(s.admin_listen, "127.0.0.1:7090");
  EXPECT_FALSE(s.log_stderr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "ADULT_CHECK (Off)\n",
                           "USERKEEP_BY_CH_PING  10 min\n",
                           "USER SLOT (Max: 0) (Normal: 0) (Bill: 0) (Premium: 0) (Producible: 0)",
                           "Kelvane Public IP: 127.0.0.1 (16777343)",
                           "LIMIT_LEVEL[5]",
                       }));
}

TEST(ServerSettingsTest, KeysOverrideTheDefaults) {
  RecordingLog log;
  const ServerSettings s = ReadFrom(
      "SERVER_TYPE 1\nADULT_CHECK 1\nMAX_CONNECT_WORLD_USER 500\nUSERKEEP_BY_CH_PING 0\n"
      "MAX_USER_SLOT abc\nNORMAL_USER_SLOT 9\nPREMIUM_USER_SLOT 12\nBILL_USER_SLOT 11\n"
      "DEFAULT_PRODUCIBLE_SLOT 9\nMODEPVP\nKELVANE_PUBLIC_IP 10.1.2.200\n"
      "ENABLE_DELETE_CHARACTER 0\nENABLE_MAKE_CHARACTER 0\nCLIENT_LISTEN_BACKLOG 100\n"
      "ADMIN_LISTEN 0\nLOG_STDERR 1\n",
      log);
  EXPECT_EQ(s.admin_listen, "0");
  EXPECT_TRUE(s.log_stderr);
  EXPECT_EQ(s.adult_check, 1);
  EXPECT_EQ(s.user_limit, 500);
  EXPECT_EQ(s.keep_alive_interval_ms, 0u);  // every ping renews
  EXPECT_EQ(s.max_user_slots, 0);           // not a number
  EXPECT_EQ(s.premium_user_slots, 12);
  EXPECT_TRUE(s.mode_pvp);
  EXPECT_FALSE(s.delete_enabled);
  EXPECT_FALSE(s.make_enabled);
  EXPECT_EQ(s.client_listen_backlog, 100);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "ADULT_CHECK (On)\n",
                           "USERKEEP_BY_CH_PING  0 min\n",
                           "USER SLOT (Max: 0) (Normal: 9) (Bill: 11) (Premium: 12) (Producible: 9)",
                           "CLIENT_LISTEN_BACKLOG 100",
                           "MODE : MOVE TO PVP",
                           "Kelvane Public IP: 10.1.2.200 (-939392758)",
                           "LIMIT_LEVEL[5]",
                       }));
}

// The password budgets are on unless the operator turns them off, and each
// kind has its own three keys.
TEST(ServerSettingsTest, PasswordBudgetsHaveSafeDefaultsAndTheirOwnKeys) {
  RecordingLog log;
  const ServerSettings defaults = ReadFrom("SERVER_TYPE 1\n", log);
  for (const PasswordBudget& b : {defaults.second_password_budget, defaults.character_password_budget}) {
    EXPECT_EQ(b.limit, 10);
    EXPECT_EQ(b.window_seconds, 3600);
    EXPECT_EQ(b.lockout_seconds, 3600);
  }
  const ServerSettings s = ReadFrom(
      "SERVER_TYPE 1\nSECOND_PASSWORD_FAILURE_LIMIT 4\nSECOND_PASSWORD_FAILURE_WINDOW_SECOND 60\n"
      "SECOND_PASSWORD_LOCKOUT_SECOND 900\nCHARACTER_PASSWORD_FAILURE_LIMIT 0\n"
      "CHARACTER_PASSWORD_FAILURE_WINDOW_SECOND 30\nCHARACTER_PASSWORD_LOCKOUT_SECOND 45\n",
      log);
  EXPECT_EQ(s.second_password_budget.limit, 4);
  EXPECT_EQ(s.second_password_budget.window_seconds, 60);
  EXPECT_EQ(s.second_password_budget.lockout_seconds, 900);
  EXPECT_EQ(s.character_password_budget.limit, 0);
  EXPECT_EQ(s.character_password_budget.window_seconds, 30);
  EXPECT_EQ(s.character_password_budget.lockout_seconds, 45);
}

TEST(ServerSettingsTest, ServerTypeIsRequired) {
  RecordingLog log;
  // Starts as true, so the false expected below has to come from Read. The key stands before the
  // comment mark, yet the whole line is skipped and the type counts as absent.
  bool ok = true;
  ReadFrom("ADULT_CHECK 1\nSERVER_TYPE 1 // commented out\n", log, &ok);
  EXPECT_FALSE(ok);
}

// Values out of range used to pass: MAX_USER_SLOT 2147483647 overflowed the
// page count, negative slot counts gave negative counts, and a keep-alive
// beyond 71582 minutes wrapped its milliseconds.
TEST(ServerSettingsTest, OutOfRangeValuesAreNamedWithTheirRange) {
  const std::pair<const char*, const char*> cases[] = {
      {"MAX_USER_SLOT 2147483647", "MAX_USER_SLOT 2147483647 is out of range; allowed: 0 to 255"},
      {"MAX_USER_SLOT 256", "MAX_USER_SLOT 256 is out of range; allowed: 0 to 255"},
      {"NORMAL_USER_SLOT -1", "NORMAL_USER_SLOT -1 is out of range; allowed: 0 to 255"},
      {"PREMIUM_USER_SLOT -5", "PREMIUM_USER_SLOT -5 is out of range; allowed: 0 to 255"},
      {"BILL_USER_SLOT 1000", "BILL_USER_SLOT 1000 is out of range; allowed: 0 to 255"},
      {"DEFAULT_PRODUCIBLE_SLOT -2147483648",
       "DEFAULT_PRODUCIBLE_SLOT -2147483648 is out of range; allowed: 0 to 255"},
      {"USERKEEP_BY_CH_PING 71583", "USERKEEP_BY_CH_PING 71583 is out of range; allowed: 0 to 71582"},
      {"USERKEEP_BY_CH_PING -1", "USERKEEP_BY_CH_PING -1 is out of range; allowed: 0 to 71582"},
      {"CHARACTER_DELETE_DELAY_SECOND -1",
       "CHARACTER_DELETE_DELAY_SECOND -1 is out of range; allowed: 0 to 31536000"},
      {"CHARACTER_DELETE_DELAY_SECOND 2147483648",
       "CHARACTER_DELETE_DELAY_SECOND 2147483647 is out of range; allowed: 0 to 31536000"},
      {"CHARACTER_DELETE_DELAY_SECOND 31536001",
       "CHARACTER_DELETE_DELAY_SECOND 31536001 is out of range; allowed: 0 to 31536000"},
      {"MAX_USER_SLOT 255\nNORMAL_USER_SLOT 0\nUSERKEEP_BY_CH_PING 71582", ""},
      {"SECOND_PASSWORD_FAILURE_LIMIT -1",
       "SECOND_PASSWORD_FAILURE_LIMIT -1 is out of range; allowed: 0 to 1000"},
      {"CHARACTER_PASSWORD_FAILURE_WINDOW_SECOND 0",
       "CHARACTER_PASSWORD_FAILURE_WINDOW_SECOND 0 is out of range; allowed: 1 to 604800"},
      {"SECOND_PASSWORD_LOCKOUT_SECOND 604801",
       "SECOND_PASSWORD_LOCKOUT_SECOND 604801 is out of range; allowed: 1 to 604800"},
      {"SECOND_PASSWORD_FAILURE_LIMIT 0\nCHARACTER_PASSWORD_LOCKOUT_SECOND 604800", ""},
      {"CLIENT_LISTEN_BACKLOG 0", "CLIENT_LISTEN_BACKLOG 0 is out of range; allowed: 1 to 65535"},
      {"CLIENT_LISTEN_BACKLOG 65536",
       "CLIENT_LISTEN_BACKLOG 65536 is out of range; allowed: 1 to 65535"},
      {"CLIENT_LISTEN_BACKLOG 1", ""},
      {"CHARACTER_DELETE_DELAY_SECOND 0", ""},
      {"CHARACTER_DELETE_DELAY_SECOND 31536000", ""},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    RecordingLog log;
    bool ok = false;
    const ServerSettings s = ReadFrom(std::string("SERVER_TYPE 1\n") + line + "\n", log, &ok);
    ASSERT_TRUE(ok);
    const std::string error = s.CheckRanges();
    if (*message == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, std::string("character.config.txt: ") + message);
    }
  }
}

// The first number goes into the lowest byte, and each number keeps just its low 8 bits: 256
// becomes 0. Missing numbers count as 0, so "10.0" gives 10. 99999999999 first clamps to
// 0x7FFFFFFF, whose low byte is 0xFF.
TEST(ServerSettingsTest, ParseAddressReadsFourNumbers) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"127.0.0.1", 0x0100007Fu}, {"1.2.3.4", 0x04030201u}, {"256.1.1.1", 0x01010100u},
      {"10.0", 0x0000000Au},      {"x", 0u},                {"99999999999.1.1.1", 0x010101FFu},
  };
  for (const auto& [text, address] : cases) {
    EXPECT_EQ(ServerSettings::ParseAddress(text), address) << text;
  }
}

TEST(ServerSettingsTest, TheAdminAddressIsZeroOrADottedAddressAndAPort) {
  const struct {
    const char* text;
    bool valid;
    bool enabled;
    const char* address;
    uint16_t port;
  } cases[] = {
      {"0", true, false, "0.0.0.0", 0},
      {"127.0.0.1:7090", true, true, "127.0.0.1", 7090},
      {"0.0.0.0:65535", true, true, "0.0.0.0", 65535},
      {"127.0.0.2:0", true, true, "127.0.0.2", 0},
      {"127.0.0.1:65536", false, false, "", 0},
      {"127.0.0.1:", false, false, "", 0},
      {":7090", false, false, "", 0},
      {"127.0.0.1", false, false, "", 0},
      {"localhost:7090", false, false, "", 0},
      {"127.1:7090", false, false, "", 0},
      {"127.0.0.256:7090", false, false, "", 0},
      {"127.0.0.1:70x0", false, false, "", 0},
      {"127.0.0.1:+7090", false, false, "", 0},
      {"", false, false, "", 0},
  };
  for (const auto& c : cases) {
    const auto parsed = ServerSettings::ParseListenAddress(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->enabled, c.enabled) << c.text;
    EXPECT_EQ(parsed->address, platform::Socket::AddressFromText(c.address)) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
}

}  // namespace
