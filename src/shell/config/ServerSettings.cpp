#include "shell/config/ServerSettings.h"

#include <optional>
#include <string_view>

#include "framework/core/NLogWriter.h"
#include "framework/platform/Socket.h"
#include "shell/config/CInfoScript.h"
#include "shell/log/NFileLog.h"

namespace {
ServerSettings g_settings;
}  // namespace

const ServerSettings& GetServerSettings() { return g_settings; }
// Copies without a lock, so no other thread may be reading at that moment. Later changes to the
// source object do not reach the readers.
void SetServerSettings(const ServerSettings& settings) { g_settings = settings; }

bool ServerSettings::Read(const CInfoScript& config, NLogWriter* log) {
  constexpr const char* kSource = __FILE__;  // the log keeps the bare file name

  adult_check = config.GetNumber("ADULT_CHECK", 0);
  LogWrite(log, kSource, __LINE__, "ADULT_CHECK %s\n", adult_check != 0 ? "(On)" : "(Off)");

  user_limit = config.GetNumber("MAX_CONNECT_WORLD_USER", 0);

  // Kept as read for CheckRanges: the product below is only meaningful in range.
  keep_alive_minutes_read = config.GetNumber("USERKEEP_BY_CH_PING", 10);
  keep_alive_interval_ms = static_cast<uint32_t>(keep_alive_minutes_read) * 60000u;
  LogWrite(log, kSource, __LINE__, "USERKEEP_BY_CH_PING  %d min\n",
           static_cast<int>(keep_alive_interval_ms / 60000u));

  delete_delay_seconds_read = config.GetNumber("CHARACTER_DELETE_DELAY_SECOND", 60);

  if (!config.Get("SERVER_TYPE")) return false;
  server_type = config.GetNumber("SERVER_TYPE", 0);

  max_user_slots = config.GetNumber("MAX_USER_SLOT", 0);
  normal_user_slots = config.GetNumber("NORMAL_USER_SLOT", 0);
  premium_user_slots = config.GetNumber("PREMIUM_USER_SLOT", 0);
  bill_user_slots = config.GetNumber("BILL_USER_SLOT", 0);
  producible_slots = config.GetNumber("DEFAULT_PRODUCIBLE_SLOT", 0);
  LogWrite(log, kSource, __LINE__,
           "USER SLOT (Max: %d) (Normal: %d) (Bill: %d) (Premium: %d) (Producible: %d)",
           max_user_slots, normal_user_slots, bill_user_slots, premium_user_slots,
           producible_slots);

  ReadBudget(config, "SECOND_PASSWORD", &second_password_budget);
  ReadBudget(config, "CHARACTER_PASSWORD", &character_password_budget);

  client_listen_backlog = config.GetNumber("CLIENT_LISTEN_BACKLOG", kDefaultClientListenBacklog);
  if (config.Get("CLIENT_LISTEN_BACKLOG")) {
    LogWrite(log, kSource, __LINE__, "CLIENT_LISTEN_BACKLOG %d", client_listen_backlog);
  }
  return true;
}

void ServerSettings::ReadBudget(const CInfoScript& config, const std::string& prefix,
                                PasswordBudget* budget) {
  const PasswordBudget defaults;
  budget->limit = config.GetNumber(prefix + "_FAILURE_LIMIT", defaults.limit);
  budget->window_seconds =
      config.GetNumber(prefix + "_FAILURE_WINDOW_SECOND", defaults.window_seconds);
  budget->lockout_seconds =
      config.GetNumber(prefix + "_LOCKOUT_SECOND", defaults.lockout_seconds);
}

std::string ServerSettings::CheckRanges() const {
  struct Range {
    const char* key;
    int32_t value;
    int32_t low;
    int32_t high;
  };
  const Range ranges[] = {
      {"USERKEEP_BY_CH_PING", keep_alive_minutes_read, 0, kMaxKeepAliveMinutes},
      {"MAX_USER_SLOT", max_user_slots, 0, kMaxSlots},
      {"NORMAL_USER_SLOT", normal_user_slots, 0, kMaxSlots},
      {"PREMIUM_USER_SLOT", premium_user_slots, 0, kMaxSlots},
      {"BILL_USER_SLOT", bill_user_slots, 0, kMaxSlots},
      {"DEFAULT_PRODUCIBLE_SLOT", producible_slots, 0, kMaxSlots},
      {"SECOND_PASSWORD_FAILURE_LIMIT", second_password_budget.limit, 0, PasswordBudget::kMaxLimit},
      {"SECOND_PASSWORD_FAILURE_WINDOW_SECOND", second_password_budget.window_seconds, 1,
       PasswordBudget::kMaxSeconds},
      {"SECOND_PASSWORD_LOCKOUT_SECOND", second_password_budget.lockout_seconds, 1,
       PasswordBudget::kMaxSeconds},
      {"CHARACTER_PASSWORD_FAILURE_LIMIT", character_password_budget.limit, 0,
       PasswordBudget::kMaxLimit},
      {"CHARACTER_PASSWORD_FAILURE_WINDOW_SECOND", character_password_budget.window_seconds, 1,
       PasswordBudget::kMaxSeconds},
      {"CHARACTER_PASSWORD_LOCKOUT_SECOND", character_password_budget.lockout_seconds, 1,
       PasswordBudget::kMaxSeconds},
      {"CHARACTER_DELETE_DELAY_SECOND", delete_delay_seconds_read, 0, kMaxDeleteDelaySeconds},
      {"CLIENT_LISTEN_BACKLOG", client_listen_backlog, 1, kMaxClientListenBacklog},
  };
  for (const Range& range : ranges) {
    if (range.value >= range.low && range.value <= range.high) continue;
    return std::string("character.config.txt: ") + range.key + " " + std::to_string(range.value) +
           " is out of range; allowed: " + std::to_string(range.low) + " to " +
           std::to_string(range.high);
  }
  return {};
}

void ServerSettings::ReadPvpMode(const CInfoScript& config, NLogWriter* log) {
  constexpr const char* kSource = __FILE__;
  // Only the presence of the key counts: "MODEPVP 0" switches the mode on as well.
  mode_pvp = config.Get("MODEPVP").has_value();
  if (mode_pvp) LogWrite(log, kSource, __LINE__, "MODE : MOVE TO PVP");
}

void ServerSettings::ReadLate(const CInfoScript& config, NLogWriter* log) {
  constexpr const char* kSource = __FILE__;
  public_address = config.Get("KELVANE_PUBLIC_IP").value_or(kDefaultPublicAddress);
  LogWrite(log, kSource, __LINE__, "Kelvane Public IP: %s (%d)", public_address.c_str(),
           static_cast<int32_t>(ParseAddress(public_address)));

  delete_enabled = config.GetNumber("ENABLE_DELETE_CHARACTER", 1) != 0;
  make_enabled = config.GetNumber("ENABLE_MAKE_CHARACTER", 1) != 0;
  level_limit = 5;
  LogWrite(log, kSource, __LINE__, "LIMIT_LEVEL[%d]", level_limit);
  character_password_key = config.Get("CHARACTER_PASSWORD_KEY");
  admin_listen = config.Get("ADMIN_LISTEN").value_or(kDefaultAdminListen);
  log_stderr = config.GetNumber("LOG_STDERR", 0) != 0;
}

std::optional<ServerSettings::ListenAddress> ServerSettings::ParseListenAddress(
    const std::string& text) {
  if (text == "0") return ListenAddress{};
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
      text.size() - colon - 1 > 5) {
    return std::nullopt;
  }
  const std::string host = text.substr(0, colon);
  // Four dotted numbers of 0 to 255, nothing else.
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  const uint32_t address = platform::Socket::AddressFromText(host.c_str());
  if (dots != 3 || (address == 0xFFFFFFFFu && host != "255.255.255.255")) return std::nullopt;
  uint32_t port = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (port > 65535) return std::nullopt;
  return ListenAddress{true, address, static_cast<uint16_t>(port)};
}

uint32_t ServerSettings::ParseAddress(const std::string& dotted) {
  // Four "%d" numbers separated by dots; reading stops at the first that is
  // missing. Digits beyond the 32-bit range stop at its ends, as in ReadNumber.
  uint32_t address = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= dotted.size() || dotted[at] != '.') break;
      ++at;
    }
    size_t end = at;
    while (end < dotted.size() && (dotted[end] == ' ' || dotted[end] == '\t')) ++end;
    if (end < dotted.size() && (dotted[end] == '+' || dotted[end] == '-')) ++end;
    const size_t digits = end;
    while (end < dotted.size() && dotted[end] >= '0' && dotted[end] <= '9') ++end;
    // A part without digits ends the reading; the parts before it stay in the result.
    if (end == digits) break;
    // The slice still holds the blanks and the sign passed over above, which ReadNumber handles
    // itself.
    const int32_t value = CInfoScript::ReadNumber(std::string_view(dotted).substr(at, end - at));
    // Part 0 fills the lowest byte: "1.2" gives 1 + 2 * 256 = 513 with the upper two bytes 0. The
    // mask turns 300 into 44 and -1 into 255.
    address |= (static_cast<uint32_t>(value) & 0xFF) << (8 * part);
    at = end;
  }
  return address;
}
