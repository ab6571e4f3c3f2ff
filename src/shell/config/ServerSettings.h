// The process-wide settings read once from character.config.txt in start-up:
// written on the main thread before any worker thread starts, read-only
// afterwards from any thread.
#pragma once

#include <cstdint>
#include <string>

class CInfoScript;
class NLogWriter;

struct ServerSettings {
  static constexpr const char* kDefaultPublicAddress = "127.0.0.1";

  int32_t adult_check = 0;                 // ADULT_CHECK; 0 = off
  int32_t user_limit = 0;                  // MAX_CONNECT_WORLD_USER; 0 or less = none
  uint32_t keep_alive_interval_ms = 600000;  // USERKEEP_BY_CH_PING minutes x 60000
  int32_t server_type = 0;                 // SERVER_TYPE (required)
  int32_t max_user_slots = 0;
  int32_t normal_user_slots = 0;
  int32_t premium_user_slots = 0;
  int32_t bill_user_slots = 0;
  int32_t producible_slots = 0;
  bool mode_pvp = false;                   // MODEPVP present
  std::string public_address = kDefaultPublicAddress;  // KELVANE_PUBLIC_IP
  bool delete_enabled = true;              // ENABLE_DELETE_CHARACTER
  bool make_enabled = true;                // ENABLE_MAKE_CHARACTER
  int32_t level_limit = 5;                 // not a key

  // Reads the keys in the server's order and writes their log lines to `log`
  // (switchable writes; `log` may be absent). False when SERVER_TYPE is
  // missing; the fields read before it are filled.
  bool Read(const CInfoScript& config, NLogWriter* log);

  // A dotted address read as four decimal numbers, the low 8 bits of each, the
  // first in the lowest byte; missing numbers count as 0.
  static uint32_t ParseAddress(const std::string& dotted);
};

// The settings of the process; SetServerSettings is called once by start-up.
const ServerSettings& GetServerSettings();
void SetServerSettings(const ServerSettings& settings);
