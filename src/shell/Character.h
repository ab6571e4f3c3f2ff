// Start-up and shutdown of the character server: the two start-up phases
// (before and after the status window exists), the version banner, and the
// ordered destruction of every component. Main thread only. The process-wide
// values that start-up fixes are kept here and read by the other components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/SERVERINFO.h"
#include "framework/core/StartupResult.h"
#include "protocol/CharacterPasswordCipher.h"

namespace platform {
class Window;
}

// Values fixed in start-up, read-only afterwards from any thread.
struct CharacterServerState {
  uint32_t process_start_tick = 0;  // taken before main runs
  uint32_t local_address = 0;       // network byte order
  int32_t local_sid = 0;
  // Where the listening servers listen: this server's own row of the server
  // information list (clients: address and port; zone servers: the second
  // address and port). Zero until that row is read.
  uint32_t client_listen_address = 0;
  uint16_t client_listen_port = 0;
  uint32_t zone_listen_address = 0;
  uint16_t zone_listen_port = 0;
  // A copy of that row (the account link connects to its owner's second
  // address and port); has_own_server is false when the list has none.
  bool has_own_server = false;
  SERVERINFO own_server{};
  // The character-password switch: on when the character table has the
  // password column.
  bool character_password = false;
};
const CharacterServerState& GetCharacterServerState();

// "Mmm dd yyyy" and "hh:mm:ss" of this build.
const char* BuildDate();
const char* BuildTime();
// "SC<source>.<major>.<minor>" of this build.
std::string BuildVersion();

// Every main-log line also goes to standard error (--log-stderr; LOG_STDERR 1
// in character.config.txt turns it on too). Set by main before start-up.
void SetLogToStandardError(bool on);

// Exit codes of the process.
inline constexpr int kExitStartupFailed = 1;
// A stop whose process-manager thread did not end (see Shutdown).
inline constexpr int kExitStopIncomplete = 2;

// `dump_folder`: where crash dumps go; empty means the executable's folder.
// The character-password key of the configuration file: 64 hexadecimal
// digits; none when the text is anything else.
std::optional<protocol::CharacterPasswordKey> ParseCharacterPasswordKey(const std::string& text);
// The start's refusal when the server list (loaded) has no row for this
// server: the address looked for and the character server rows it has.
std::string MissingOwnRowText(uint32_t address);
// Asks one connection of the pool `pool` (opened from `dsn_file`) for its
// client encoding. Empty when it is UHC, the code page of the names; otherwise
// the line that names the file, what it speaks and the line to add to it (a
// Hangul name would fail with a database error over such a connection).
std::string ClientEncodingWarning(const std::string& pool, const std::string& dsn_file);

StartupResult StartupPhase1(const std::string& dump_folder);
// `window` receives the refresh timer and the repaint at the end.
StartupResult StartupPhase2(platform::Window& window);
// The --version text: the version, the build date and time, the compiler and
// the platform choices this build was made with, one per line.
std::string VersionText();
// "CHR - INTERNATIONAL SC14.2 <type>[ <text>][ - INDOOR] (<date> <time>)".
std::string VersionBanner();
// Destroys every component in order; absent ones are skipped. `window` (may be
// null) shows the progress texts. When CProcessMgr::StopServer had to abandon
// the process-manager thread, it logs that and ends the process at once with
// kExitStopIncomplete instead.
void Shutdown(platform::Window* window);
