#include "shell/config/ConfigKeys.h"

#include <cctype>
#include <string_view>

#include "shell/config/CInfoScript.h"

namespace {

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// An optional sign and at least one digit, nothing else.
bool IsDecimalNumber(std::string_view text) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

const std::vector<ConfigKey>& KnownConfigKeys() {
  using Kind = ConfigKey::Kind;
  static const std::vector<ConfigKey> keys = {
      {"GAME_DBPW", Kind::kText},
      {"USER_DBPW", Kind::kText},
      {"GLOBAL_DBPW", Kind::kText},
      {"SERVER_TYPE", Kind::kNumber},
      {"CHARACTER_DELETE_DELAY_SECOND", Kind::kNumber},
      {"ADULT_CHECK", Kind::kNumber},
      {"MAX_CONNECT_WORLD_USER", Kind::kNumber},
      {"USERKEEP_BY_CH_PING", Kind::kNumber},
      {"MAX_USER_SLOT", Kind::kNumber},
      {"NORMAL_USER_SLOT", Kind::kNumber},
      {"PREMIUM_USER_SLOT", Kind::kNumber},
      {"BILL_USER_SLOT", Kind::kNumber},
      {"DEFAULT_PRODUCIBLE_SLOT", Kind::kNumber},
      {"MODEPVP", Kind::kFlag},
      {"KELVANE_PUBLIC_IP", Kind::kText},
      {"ENABLE_DELETE_CHARACTER", Kind::kNumber},
      {"ENABLE_MAKE_CHARACTER", Kind::kNumber},
      {"CHARACTER_PASSWORD_KEY", Kind::kText},
      {"SECOND_PASSWORD_FAILURE_LIMIT", Kind::kNumber},
      {"SECOND_PASSWORD_FAILURE_WINDOW_SECOND", Kind::kNumber},
      {"SECOND_PASSWORD_LOCKOUT_SECOND", Kind::kNumber},
      {"CHARACTER_PASSWORD_FAILURE_LIMIT", Kind::kNumber},
      {"CHARACTER_PASSWORD_FAILURE_WINDOW_SECOND", Kind::kNumber},
      {"CHARACTER_PASSWORD_LOCKOUT_SECOND", Kind::kNumber},
      {"CLIENT_LISTEN_BACKLOG", Kind::kNumber},
      {"ADMIN_LISTEN", Kind::kText},
      {"LOG_STDERR", Kind::kNumber},
  };
  return keys;
}

std::vector<std::string> FindConfigKeyProblems(const CInfoScript& config,
                                               const std::string& file_name) {
  std::vector<std::string> problems;
  for (const CInfoScript::Entry& entry : config.Entries()) {
    const std::string place = file_name + " line " + std::to_string(entry.line) + ": ";
    const ConfigKey* known = nullptr;
    for (const ConfigKey& key : KnownConfigKeys()) {
      if (SameKey(key.name, entry.key)) known = &key;
    }
    if (known == nullptr) {
      problems.push_back(place + "unknown key \"" + entry.key + "\" (value \"" + entry.value +
                         "\")");
    } else if (known->kind == ConfigKey::Kind::kNumber && !IsDecimalNumber(entry.value)) {
      problems.push_back(place + entry.key + " \"" + entry.value + "\" is not a number (read as " +
                         std::to_string(CInfoScript::ReadNumber(entry.value)) + ")");
    }
  }
  return problems;
}
