// Start-up and shutdown of the character server: the start-up object that
// owns every component (made in two phases, before and after the status
// window exists, and destroyed in reverse), the version banner. Main thread
// only. The process-wide values that start-up fixes are kept here and read by
// the other components.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/SERVERINFO.h"
#include "framework/core/NSingleton.h"
#include "framework/core/StartupResult.h"
#include "protocol/CharacterPasswordCipher.h"

// The components: complete where the start-up object is made and ended.
class CAccessibleMapInfoList;
class CAdminEndpoint;
class CAsyncWorkMgr;
class CCharSlotChange;
class CCharacterConfig;
class CCharacterDB;
class CCharacterLogDB;
class CClientMgr;
class CCriticalErrorLog;
class CEnterTraceLog;
class CGlobalInfoDB;
class CHsvrSchedulerIdentity;
class CIPInfoDB;
class CIdentifyEnterTraceLog;
class CMyMiniDumpUnhandledExceptionHandler;
class CNetwork;
class CProcessMgr;
class CSecondPasswdMgr;
class CServerInfoList;
class CServerMgr;
class CStartMapMgr;
class CUserAuthenticate;
class CUserList;
class CUserVerify;
class CZoneServerList;
class NDataTransferMgr;
class NMessageMgr;
class NNetworkMgr;
class NODBCSessionMgr;
class NOutputTextMgr;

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

// The running server's components, each a member in start order, so that
// the object's end destroys them in reverse: whatever a component uses was
// made before it and is still there when it ends. A phase that fails leaves
// the components it made to that end. Main thread.
class CharacterServer {
 public:
  CharacterServer();
  ~CharacterServer();
  CharacterServer(const CharacterServer&) = delete;
  CharacterServer& operator=(const CharacterServer&) = delete;

  // The logs, the configuration, the database pools and the account tables.
  // `dump_folder`: where crash dumps go; empty means the executable's folder.
  StartupResult StartPhase1(const std::string& dump_folder);
  // The network, the filters, the database layer, the listeners, the account
  // link and the threads' managers. `window` receives the refresh timer and
  // the repaint at the end.
  StartupResult StartPhase2(platform::Window& window);

 private:
  // A start step that is not a component (a hook, a counted use): its undo
  // runs where the step stands in the start order.
  class Undo {
   public:
    Undo() = default;
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo() {
      if (undo_) undo_();
    }
    void Set(std::function<void()> undo) { undo_ = std::move(undo); }

   private:
    std::function<void()> undo_;
  };

  // Phase 1.
  NSingletonSlot<CMyMiniDumpUnhandledExceptionHandler> crash_dump_;
  NSingletonSlot<CCriticalErrorLog> main_log_;
  Undo box_hook_;  // boxes are written to the main log
  NSingletonSlot<CEnterTraceLog> enter_trace_log_;
  NSingletonSlot<CIdentifyEnterTraceLog> identify_enter_trace_log_;
  NSingletonSlot<NOutputTextMgr> output_text_;
  NSingletonSlot<NDataTransferMgr> data_transfer_;
  NSingletonSlot<NMessageMgr> messages_;
  NSingletonSlot<CCharacterConfig> config_;
  NSingletonSlot<NODBCSessionMgr> databases_;  // stops its session thread when destroyed
  NSingletonSlot<CUserList> users_;
  NSingletonSlot<CUserAuthenticate> pending_logins_;
  NSingletonSlot<CUserVerify> keep_times_;
  NSingletonSlot<CZoneServerList> zone_servers_;
  // Phase 2.
  NSingletonSlot<CHsvrSchedulerIdentity> scheduler_identity_;
  NSingletonSlot<NNetworkMgr> network_workers_;
  NSingletonSlot<CNetwork> network_;
  NSingletonSlot<CAccessibleMapInfoList> accessible_maps_;
  Undo timer_period_;
  Undo network_use_;
  NSingletonSlot<CStartMapMgr> start_maps_;
  NSingletonSlot<CIPInfoDB> ip_info_db_;
  NSingletonSlot<CGlobalInfoDB> global_info_db_;
  NSingletonSlot<CServerInfoList> server_list_;
  NSingletonSlot<CCharacterDB> character_db_;
  NSingletonSlot<CSecondPasswdMgr> second_password_;
  NSingletonSlot<CCharacterLogDB> character_log_db_;
  NSingletonSlot<CCharSlotChange> slot_change_;
  NSingletonSlot<CServerMgr> servers_;
  NSingletonSlot<CClientMgr> clients_;
  NSingletonSlot<CProcessMgr> process_;
  NSingletonSlot<CAsyncWorkMgr> async_works_;
  NSingletonSlot<CAdminEndpoint> admin_endpoint_;  // none when switched off or unbound
};

// The --version text: the version, the build date and time, the compiler and
// the platform choices this build was made with, one per line.
std::string VersionText();
// "CHR - INTERNATIONAL SC14.2 <type>[ <text>][ - INDOOR] (<date> <time>)".
std::string VersionBanner();
// Ends the server: `window` (may be null) shows the progress texts, the main
// log its last line, then `server` and every component with it end. When
// CProcessMgr::StopServer had to abandon the process-manager thread, it logs
// that and ends the process at once with kExitStopIncomplete instead.
void Shutdown(std::unique_ptr<CharacterServer> server, platform::Window* window);
