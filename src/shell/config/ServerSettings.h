// The process-wide settings read once from character.config.txt in start-up:
// written on the main thread before any worker thread starts, read-only
// afterwards from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CInfoScript;
class NLogWriter;

// A budget of wrong passwords that outlives connections: `limit` wrong
// values within `window_seconds` lock the account (or the account's
// character) for `lockout_seconds`. A limit of 0 turns the budget off.
struct PasswordBudget {
  static constexpr int32_t kMaxLimit = 1000;
  static constexpr int32_t kMaxSeconds = 7 * 24 * 3600;  // ticks wrap after 49 days
  int32_t limit = 10;
  int32_t window_seconds = 3600;
  int32_t lockout_seconds = 3600;
};

struct ServerSettings {
  static constexpr const char* kDefaultPublicAddress = "127.0.0.1";
  // Slot counts travel to the client as one byte each, and slots are numbered
  // in one byte; the keep-alive minutes must fit 32-bit milliseconds.
  static constexpr int32_t kMaxSlots = 255;
  static constexpr int32_t kMaxKeepAliveMinutes = 71582;
  // The client listener's accept queue: connections the kernel has completed
  // and holds until the accept thread takes them. A world that reopens sees
  // every player reconnect within a second or two; a short queue drops the
  // connection requests that find it full, and each such client waits at
  // least a second for its retry. The kernel caps it at net.core.somaxconn
  // (4096 by default since Linux 5.4).
  static constexpr int32_t kDefaultClientListenBacklog = 4096;
  static constexpr int32_t kMaxClientListenBacklog = 65535;
  // A reserved deletion waits at most a year.
  static constexpr int32_t kMaxDeleteDelaySeconds = 365 * 24 * 3600;

  int32_t adult_check = 0;                 // ADULT_CHECK; 0 = off
  int32_t user_limit = 0;                  // MAX_CONNECT_WORLD_USER; 0 or less = none
  uint32_t keep_alive_interval_ms = 600000;  // USERKEEP_BY_CH_PING minutes x 60000
  int32_t keep_alive_minutes_read = 10;      // USERKEEP_BY_CH_PING as written
  int32_t server_type = 0;                 // SERVER_TYPE (required)
  int32_t max_user_slots = 0;
  int32_t normal_user_slots = 0;
  int32_t premium_user_slots = 0;
  int32_t bill_user_slots = 0;
  int32_t producible_slots = 0;
  int32_t client_listen_backlog = kDefaultClientListenBacklog;  // CLIENT_LISTEN_BACKLOG
  // CHARACTER_DELETE_DELAY_SECOND as written (60 when absent), for
  // CheckRanges; the configuration object keeps the value the server uses.
  int32_t delete_delay_seconds_read = 60;
  bool mode_pvp = false;                   // MODEPVP present (ReadPvpMode)
  std::string public_address = kDefaultPublicAddress;  // KELVANE_PUBLIC_IP (ReadLate)
  bool delete_enabled = true;              // ENABLE_DELETE_CHARACTER (ReadLate)
  bool make_enabled = true;                // ENABLE_MAKE_CHARACTER (ReadLate)
  int32_t level_limit = 5;                 // not a key (ReadLate)
  // CHARACTER_PASSWORD_KEY (ReadLate): the key of the character-password
  // cipher as 64 hexadecimal digits; absent means the protocol's default (a
  // key given empty is a wrong key like any other). Never logged.
  std::optional<std::string> character_password_key;
  // SECOND_PASSWORD_FAILURE_LIMIT, _FAILURE_WINDOW_SECOND, _LOCKOUT_SECOND
  // and the same three of CHARACTER_PASSWORD (Read).
  PasswordBudget second_password_budget;
  PasswordBudget character_password_budget;
  // ADMIN_LISTEN (ReadLate): where the admin endpoint (metrics, readiness,
  // liveness, status) listens, as <dotted address>:<port>; "0" switches it
  // off; port 0 takes any free port.
  static constexpr const char* kDefaultAdminListen = "127.0.0.1:7090";
  std::string admin_listen = kDefaultAdminListen;
  // LOG_STDERR (ReadLate): 1 also writes every main-log line to standard error.
  bool log_stderr = false;

  struct ListenAddress {
    bool enabled = false;
    uint32_t address = 0;  // network byte order
    uint16_t port = 0;
  };
  // ADMIN_LISTEN's value read; none when it is neither "0" nor a dotted
  // IPv4 address, a colon and a port from 0 to 65535.
  static std::optional<ListenAddress> ParseListenAddress(const std::string& text);

  // Start-up reads the keys in three steps, in its order, each writing its
  // log lines to `log` (switchable writes; `log` may be absent).
  // Read: ADULT_CHECK to DEFAULT_PRODUCIBLE_SLOT, CHARACTER_DELETE_DELAY_SECOND
  // for its range, then the password budgets (which write no log line) and
  // CLIENT_LISTEN_BACKLOG. False when SERVER_TYPE is missing; the fields read
  // before it are filled.
  bool Read(const CInfoScript& config, NLogWriter* log);
  // After Read: empty when every value read is in its range, else the text
  // that names the first key out of range, its value and the allowed range.
  std::string CheckRanges() const;
  // MODEPVP, after the character database.
  void ReadPvpMode(const CInfoScript& config, NLogWriter* log);
  // KELVANE_PUBLIC_IP, ENABLE_DELETE_CHARACTER, ENABLE_MAKE_CHARACTER and the
  // level limit ("LIMIT_LEVEL[%d]"), after the character log database.
  void ReadLate(const CInfoScript& config, NLogWriter* log);

  // The three keys of one password budget, named after `prefix`.
  static void ReadBudget(const CInfoScript& config, const std::string& prefix,
                         PasswordBudget* budget);

  // A dotted address read as four decimal numbers, the low 8 bits of each, the
  // first in the lowest byte; missing numbers count as 0.
  static uint32_t ParseAddress(const std::string& dotted);
};

// The settings of the process; SetServerSettings is called once by start-up.
const ServerSettings& GetServerSettings();
void SetServerSettings(const ServerSettings& settings);
