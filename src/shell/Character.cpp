#include "shell/Character.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "db/CCharSlotChange.h"
#include "db/CCharacterDB.h"
#include "db/CCharacterLogDB.h"
#include "db/CGlobalInfoDB.h"
#include "db/CIPInfoDB.h"
#include "db/CSecondPasswdMgr.h"
#include "db/CServerInfoList.h"
#include "framework/core/CAsyncWorkMgr.h"
#include "framework/core/CHsvrSchedulerIdentity.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/CNetwork.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/odbc/NODBCCall.h"
#include "framework/odbc/NODBCConnectionString.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/platform/Canvas.h"
#include "framework/platform/Clock.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Window.h"
#include "framework/core/LogMacros.h"
#include "process/CAccessibleMapInfoList.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "Client/CClientMgr.h"
#include "process/CUserProcess.h"
#include "process/user/CUserCharacterPasswordCommand.h"
#include "protocol/CharacterPasswordCipher.h"
#include "Server/CServerMgr.h"
#include "shell/config/CCharacterConfig.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/CEnterTraceLog.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/log/CIdentifyEnterTraceLog.h"
#include "shell/log/CMyMiniDumpUnhandledExceptionHandler.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/CAdminEndpoint.h"
#include "shell/CProcessMgr.h"
#include "shell/filter/CRestrictedMapList.h"
#include "shell/config/CStartMapMgr.h"
#include "shell/config/ConfigKeys.h"
#include "shell/CStatusWindow.h"
#include "shell/log/FatalError.h"
#include "shell/log/NOutputTextMgr.h"
#include "shell/config/ServerSettings.h"

namespace {

constexpr int kSourceCodeVersion = HSVR_VERSION_MAJOR;
constexpr int kMajorVersion = HSVR_VERSION_MINOR;
constexpr int kMinorVersion = HSVR_VERSION_PATCH;
constexpr int32_t kSessionsPerPool = 10;

// The start tick is taken during static initialization; StartupPhase2 fills the other fields,
// which hold their defaults until then.
CharacterServerState g_state{platform::timeGetTime()};


// The fatal stop of start-up: a box titled "FatalError" whose text is the
// template with "%s" replaced by the place of the check, then the process ends.
[[noreturn]] void FatalStop(const char* file, int line, const char* text_template) {
  // The template itself is the format string and the location its sole argument, so it must hold
  // one "%s" and no other conversion; a literal percent sign has to be doubled. Text beyond 1023
  // characters is cut. Once StartupPhase1 has set the message box hook, the box text also reaches
  // the main log.
  char location[256];
  std::snprintf(location, sizeof location, "%s(%d)", SourceFileName(file), line);
  char text[1024];
  std::snprintf(text, sizeof text, text_template, location);
  platform::MessageBox::Show(text, "FatalError");
  std::exit(kFatalExitCode);
}
// A macro, so that __FILE__ and __LINE__ name the failed check and not FatalStop itself.
#define FATAL_STOP(text_template) FatalStop(__FILE__, __LINE__, text_template)

// Writes the database layer's lines to the main log under the caller's place.
void OdbcLog(const char* source, int line, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  InstanceCCriticalErrorLog()->Write(source, line, "%s", text);
}

// Names the lines of character.config.txt an operator got wrong, in the main
// log and on standard error; the start goes on with the values as read.
void ReportConfigKeyProblems() {
  for (const std::string& problem :
       FindConfigKeyProblems(*InstanceCCharacterConfig(), CCharacterConfig::kFileName)) {
    MAIN_LOG_ALWAYS("%s", problem.c_str());
    std::fprintf(stderr, "CharacterServer: %s\n", problem.c_str());
  }
}

}  // namespace

// The character-password key of the configuration file: 64 hexadecimal
// digits; none when the text is anything else.
std::optional<protocol::CharacterPasswordKey> ParseCharacterPasswordKey(const std::string& text) {
  protocol::CharacterPasswordKey key{};
  // The exact length is checked first, so the loop can read two characters per key byte without
  // running past the text.
  if (text.size() != 2 * key.size()) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < key.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    // A character that is not a hexadecimal digit gives -1 and rejects the whole key, so a partly
    // filled key is not returned.
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of a pair is the high half: "1F" gives 1 * 16 + 15 = 31.
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

std::string MissingOwnRowText(uint32_t address) {
  std::string text = "the server list has no character server row (type " +
                     std::to_string(SERVERINFO::kCharacterServer) + ") for this machine's address " +
                     CNetwork::FormatAddress(address) + " (myip.ini); its character server rows:";
  bool any = false;
  for (const SERVERINFO& row : InstanceCServerInfoList()->rows()) {
    if (row.type != SERVERINFO::kCharacterServer) continue;
    text += std::string(any ? "," : "") + " SID " + std::to_string(row.SID) + " " + row.ipText +
            ":" + std::to_string(row.port) + " / " + row.ip2Text + ":" + std::to_string(row.port2);
    any = true;
  }
  if (!any) text += " none";
  return text;
}

std::string ClientEncodingWarning(const std::string& pool, const std::string& dsn_file) {
  NODBCCall call(pool);
  const DBResult<std::string> asked = call.QueryText("SHOW client_encoding");
  const std::string& encoding = asked.value();
  if (asked.ok() && encoding == "UHC") return "";
  const std::string speaks = encoding.empty()
                                 ? "could not be asked for its client encoding (" +
                                       call.GetErrorText() + ")"
                                 : "speaks client encoding " + encoding + ", not UHC";
  return dsn_file + ": the data source " + speaks +
         ": names in Hangul fail with a database error; add the line "
         "ConnSettings=SET client_encoding TO 'UHC' to its [ODBC] section";
}

namespace {

// The admin endpoint is beside the server's own work: an address it cannot
// bind is logged and the server runs without it.
void StartAdminEndpoint(NSingletonSlot<CAdminEndpoint>& endpoint,
                        const ServerSettings::ListenAddress& listen, const std::string& text) {
  if (!listen.enabled) {
    MAIN_LOG_ALWAYS("[ADMIN] admin endpoint switched off (ADMIN_LISTEN 0)");
    return;
  }
  std::string error;
  if (!endpoint.Make() || !InstanceCAdminEndpoint()->Start(listen.address, listen.port, &error)) {
    endpoint.Reset();
    MAIN_LOG_ALWAYS("[ADMIN] listen %s failed: %s; the server runs without its admin endpoint",
                    text.c_str(), error.c_str());
    std::fprintf(stderr, "CharacterServer: admin endpoint %s: %s; running without it\n",
                 text.c_str(), error.c_str());
    return;
  }
  MAIN_LOG_ALWAYS("[ADMIN] listen %s:%d (/metrics /ready /live /status)",
                  CNetwork::FormatAddress(listen.address).c_str(),
                  static_cast<int>(InstanceCAdminEndpoint()->port()));
}

}  // namespace

// Hands out a reference to the live object, not a snapshot: a caller that asks during start-up
// sees the fields filled so far.
const CharacterServerState& GetCharacterServerState() { return g_state; }
// The compiler fixes this date and the time below when it compiles this source file, so rebuilding
// other files alone does not move them.
const char* BuildDate() { return __DATE__; }
const char* BuildTime() { return __TIME__; }

std::string BuildVersion() {
  return "SC" + std::to_string(kSourceCodeVersion) + "." + std::to_string(kMajorVersion) + "." +
         std::to_string(kMinorVersion);
}

namespace {
bool g_log_to_standard_error = false;
}  // namespace

void SetLogToStandardError(bool on) { g_log_to_standard_error = on; }

CharacterServer::CharacterServer() = default;

// Members end in reverse order of their declaration, which is the start order.
CharacterServer::~CharacterServer() = default;

StartupResult CharacterServer::StartPhase1(const std::string& dump_folder) {
  if (!crash_dump_.Make(&CCriticalErrorLog::WriteCrashLine, dump_folder)) {
    return StartupResult::Fail("CMyMiniDumpUnhandledExceptionHandler::CreateInstance()");
  }
  if (!main_log_.Make()) {
    return StartupResult::Fail("CCriticalErrorLog::CreateInstance()");
  }
  InstanceCCriticalErrorLog()->SetStandardErrorMirror(g_log_to_standard_error);
  if (const std::string& previous =
          InstanceCMyMiniDumpUnhandledExceptionHandler()->previous_crash_dump();
      !previous.empty()) {
    MAIN_LOG_ALWAYS("the previous run crashed; its dump is %s", previous.c_str());
  }
  // Boxes shown from now on are also written to the main log.
  platform::MessageBox::SetHook([](const std::string& title, const std::string& text) {
    InstanceCCriticalErrorLog()->WriteAlways("MessageBox", 0, "[%s] %s", title.c_str(),
                                             text.c_str());
  });
  box_hook_.Set([] { platform::MessageBox::SetHook(nullptr); });
  if (!enter_trace_log_.Make()) return StartupResult::Fail("CEnterTraceLog::CreateInstance()");
  if (!identify_enter_trace_log_.Make()) {
    return StartupResult::Fail("CIdentifyEnterTraceLog::CreateInstance()");
  }
  if (!output_text_.Make()) return StartupResult::Fail("NOutputTextMgr::CreateInstnace()");
  if (!data_transfer_.Make()) {
    return StartupResult::Fail("NDataTransferMgr::CreateInstance()");
  }
  if (!messages_.Make()) return StartupResult::Fail("NMessageMgr::CreateInstance()");
  if (!config_.Make()) {
    return StartupResult::Fail("CCharacterConfig::CreateInstance()");
  }
  if (!databases_.Make(&OdbcLog)) {
    return StartupResult::Fail("NODBCSessionMgr::CreateInstance()");
  }
  if (!InstanceNODBCSessionMgr()->Start()) {
    return StartupResult::Fail("InstanceNODBCSessionMgr()->Start()");
  }
  const CCharacterConfig& config = *InstanceCCharacterConfig();
  const struct {
    const char* name;
    const char* dsn_file;
    const std::string& password;
  } pools[] = {
      {"global", "global.dsn", config.GetGlobalDBPassword()},
      {"ipinfo", "ipinfo.dsn", config.GetGameDBPassword()},
      {"characterlog", "characterlog.dsn", config.GetGameDBPassword()},
      {"character", "character.dsn", config.GetGameDBPassword()},
  };
  for (const auto& pool : pools) {
    const StartupResult added = InstanceNODBCSessionMgr()->AddSession(
        pool.name, NODBCConnectionString::FileDsn(pool.dsn_file, pool.password),
        kSessionsPerPool);
    if (!added.ok) return StartupResult::Fail(FormatErrorRecord(added));
    // Only named: servers whose players all have ASCII names work without it.
    if (const std::string warning = ClientEncodingWarning(pool.name, pool.dsn_file);
        !warning.empty()) {
      MAIN_LOG_ALWAYS("%s", warning.c_str());
      std::fprintf(stderr, "CharacterServer: %s\n", warning.c_str());
    }
  }
  if (!users_.Make()) return StartupResult::Fail("CUserList::CreateInstance()");
  if (!pending_logins_.Make()) {
    return StartupResult::Fail("CUserAuthenticate::CreateInstance()");
  }
  if (!keep_times_.Make()) return StartupResult::Fail("CUserVerify::CreateInstance()");
  // Made here, before anything of the second phase reads zone server states.
  if (!zone_servers_.Make()) {
    return StartupResult::Fail("CZoneServerList::CreateInstance()");
  }
  return StartupResult::Good();
}

StartupResult CharacterServer::StartPhase2(platform::Window& window) {
  CCriticalErrorLog* log = InstanceCCriticalErrorLog();
  log->SetOutputEnabled(true);
  MAIN_LOG("start---------- server identity -----------------------------\n");
  MAIN_LOG("BULID DATE [%s %s] \n", BuildDate(), BuildTime());
  MAIN_LOG("[SOURCE_CODE_VER][MAJOR_VER] %d.%d\n", kSourceCodeVersion, kMajorVersion);
  MAIN_LOG("SC%d.%d.%d", kSourceCodeVersion, kMajorVersion, kMinorVersion);
  MAIN_LOG("LINUX_EPOLL_COMPLETION_PORT");
  MAIN_LOG("POSTGRESQL_ODBC");
  MAIN_LOG("HEADLESS_STATUS_WINDOW");
  MAIN_LOG("end----------------------------------------------------------\n");

  if (!scheduler_identity_.Make()) {
    return StartupResult::Fail("CHsvrSchedulerIdentity::CreateInstance()");
  }
  if (!network_workers_.Make()) return StartupResult::Fail("NNetworkMgr::CreateInstance()");
  if (!network_.Make()) return StartupResult::Fail("CNetwork::CreateInstance()");
  if (!accessible_maps_.Make()) {
    return StartupResult::Fail("CAccessibleMapInfoList::CreateInstance()");
  }

  window.SetTimer(CStatusWindow::kRefreshTimer, 1000);
  MAIN_LOG("==================================================");
  MAIN_LOG("build date(%s %s) \nModuleFileName - %s \n", BuildDate(), BuildTime(),
      platform::ProcessInfo::ExecutablePath().substr(0, 259).c_str());
  if (const uint32_t result = platform::timeBeginPeriod(1); result != 0) {
    MAIN_LOG("timeBeginPeriod failed, ret %u\n", result);
  }
  timer_period_.Set([] {
    if (const uint32_t result = platform::timeEndPeriod(1); result != 0) {
      MAIN_LOG("timeEndPeriod failed, ret %u\n", result);
    }
  });
  if (!InstanceCNetwork()->InitializeNetwork()) FATAL_STOP("%s\n gNetwork.InitializeNetwork failed");
  network_use_.Set([] { InstanceCNetwork()->ReleaseNetwork(); });

  ReportConfigKeyProblems();
  ServerSettings settings;
  if (!settings.Read(*InstanceCCharacterConfig(), log)) {
    FATAL_STOP("%s\n failed! - Read [ SERVER_TYPE ] Field(character.config.txt)");
  }
  if (const std::string out_of_range = settings.CheckRanges(); !out_of_range.empty()) {
    return StartupResult::Fail(out_of_range);
  }
  SetServerSettings(settings);

  if (!start_maps_.Make()) {
    return StartupResult::Fail(
        "CStartMapMgr::CreateInstance(), startmap.lua is not valid format. Please check it.");
  }
  const int32_t restricted =
      InstanceCRestrictedMapList().LoadRestrictedMaps("character.RestrictedMapNameList.txt");
  if (restricted < 0) {
    MAIN_LOG("failed - read character.RestrictedMapNameList.txt file.");
  } else {
    MAIN_LOG("read character.RestrictedMapNameList.txt file (%d)", restricted);
  }
  if (!InstanceCForbiddenNameFilter().LoadForbiddenWords("character.preventName.txt")) {
    FATAL_STOP("%s\n cannot read character.preventName.txt or invalid format");
  }
  if (!InstanceCForbiddenNameFilter().LoadCharacterClasses("character.preventAscii.txt")) {
    MAIN_LOG("FORBIDDEN_NAME disabled\n");
  }

  const uint32_t public_address = InstanceCNetwork()->GetLocalIP(CNetwork::kPublic);
  const uint32_t private_address = InstanceCNetwork()->GetLocalIP(CNetwork::kPrivate);
  g_state.local_address = public_address != 0 ? public_address : private_address;
  if (g_state.local_address == 0) FATAL_STOP("%s\n there's no IP address in this machine");
  MAIN_LOG("CHARACTER SERVER LOCAL IP : %s", CNetwork::FormatAddress(g_state.local_address).c_str());

  if (!ip_info_db_.Make()) return StartupResult::Fail("CIPInfoDB::CreateInstance()");
  // A map table that cannot be read is logged; the server runs with the rows read.
  InstanceCIPInfoDB()->LoadMapInfo();
  if (!global_info_db_.Make()) return StartupResult::Fail("CGlobalInfoDB::CreateInstance()");
  if (!server_list_.Make()) {
    return StartupResult::Fail("CServerInfoList::CreateInstance()");
  }
  g_state.local_sid =
      InstanceCServerInfoList()->GetLocalSID(g_state.local_address, SERVERINFO::kCharacterServer);
  MAIN_LOG("CHARACTER SERVER Local SID : %d", g_state.local_sid);
  CUserProcess::SetOwnServerId(g_state.local_sid);
  if (const std::optional<SERVERINFO> own = InstanceCServerInfoList()->GetServerInfo(g_state.local_sid)) {
    g_state.has_own_server = true;
    g_state.own_server = *own;
    g_state.client_listen_address = own->ip;
    g_state.client_listen_port = static_cast<uint16_t>(own->port);
    g_state.zone_listen_address = own->ip2;
    g_state.zone_listen_port = static_cast<uint16_t>(own->port2);
  } else {
    MAIN_LOG("Cannot read local server information\n");
    // Without its row the server would listen on every address at ports the
    // kernel picks and never reach the account server.
    return StartupResult::Fail(MissingOwnRowText(g_state.local_address));
  }
  for (const SERVERINFO& zone : InstanceCServerInfoList()->GetServerInfoList(
           SERVERINFO::kZoneServer, g_state.local_sid)) {
    InstanceCZoneServerList()->Add(zone.SID, zone.ip, zone.port, zone.ip2, zone.port2);
    MAIN_LOG("Zone Info: %s", zone.ipText);
  }
  // Needs the map table and the zone servers listed: each escape starts with
  // the state of its zone server rather than "unknown".
  if (!InstanceCAccessibleMapInfoList()->Init()) {
    return StartupResult::Fail("InstanceCAccessibleMapInfoList()->Init()");
  }
  InstanceCAccessibleMapInfoList()->ObserveZoneServerList();
  if (!character_db_.Make(settings.max_user_slots)) {
    return StartupResult::Fail("CCharacterDB::CreateInstance()");
  }
  // The first wave of logins after a start would otherwise stall the
  // process-manager thread while each connection prepares its first list.
  InstanceCCharacterDB()->WarmUpConnections(kSessionsPerPool);
  if (!second_password_.Make()) FATAL_STOP("%s\n CSecondPasswdMgr::CreateInstance()");
  if (!InstanceCSecondPasswdMgr()->ConnectDatabase(CSecondPasswdMgr::kDsnFile,
                                                   InstanceCCharacterConfig()->GetGlobalDBPassword())
           .ok()) {
    FatalError(log, SourceFileName(__FILE__), __LINE__, "SecondPW in GlobalInfo DB connect failed.");
  }
  if (!InstanceCSecondPasswdMgr()->Init()) FATAL_STOP("%s\n InstanceCSecondPasswdMgr()->Init()");
  // Every login asks for the account's second-password status: the first ask
  // on the connection plans the query, so it is done once here (account 0 has
  // no row; the call only reads).
  InstanceCSecondPasswdMgr()->GetUserStatusInfo(0);
  g_state.character_password = InstanceCCharacterDB()->IsCharacterPasswordInUse().value();
  CUserCharacterPasswordCommand::SetInUse(g_state.character_password);
  settings.ReadPvpMode(*InstanceCCharacterConfig(), log);
  if (!character_log_db_.Make()) {
    return StartupResult::Fail("CCharacterLogDB::CreateInstance()");
  }
  settings.ReadLate(*InstanceCCharacterConfig(), log);
  SetServerSettings(settings);
  if (settings.log_stderr) log->SetStandardErrorMirror(true);
  const std::optional<ServerSettings::ListenAddress> admin =
      ServerSettings::ParseListenAddress(settings.admin_listen);
  if (!admin) {
    return StartupResult::Fail("character.config.txt: ADMIN_LISTEN " + settings.admin_listen +
                               " is neither 0 nor <dotted address>:<port>");
  }
  if (settings.character_password_key) {
    const std::optional<protocol::CharacterPasswordKey> key =
        ParseCharacterPasswordKey(*settings.character_password_key);
    if (!key) {
      return StartupResult::Fail(
          "CHARACTER_PASSWORD_KEY must be 64 hexadecimal digits (32 bytes)");
    }
    CUserCharacterPasswordCommand::SetKey(*key);
  }
  if (!slot_change_.Make()) {
    return StartupResult::Fail("CCharSlotChange::CreateInstance()");
  }

  // A missing file ends the process inside the reader.
  InstanceCPermissionIpList().Load(CPermissionIpList::kFileName);

  const CServerMgr::ListenAddresses listen{
      g_state.client_listen_address, g_state.client_listen_port, g_state.zone_listen_address,
      g_state.zone_listen_port, GetServerSettings().client_listen_backlog};
  if (!servers_.Make(listen)) {
    return StartupResult::Fail("CServerMgr::CreateInstance()");
  }
  // The account link connects to the second address and port of the row that
  // this server's own row names as its owner.
  uint32_t account_address = 0;
  int32_t account_port = 0;
  if (g_state.has_own_server) {
    if (const std::optional<SERVERINFO> account =
            InstanceCServerInfoList()->GetServerInfo(g_state.own_server.parentSID)) {
      account_address = account->ip2;
      account_port = account->port2;
    }
  }
  if (!clients_.Make(account_address, account_port)) {
    return StartupResult::Fail("CClientMgr::CreateInstance()");
  }
  if (!process_.Make()) return StartupResult::Fail("CProcessMgr::CreateInstance()");
  if (!async_works_.Make()) return StartupResult::Fail("CAsyncWorkMgr::CreateInstance()");
  StartAdminEndpoint(admin_endpoint_, *admin, settings.admin_listen);
  window.Invalidate(true);
  log->SetOutputEnabled(InstanceCCharacterConfig()->IsOutputCriticalLog());
  return StartupResult::Good();
}

std::string VersionText() {
  char text[512];
  std::snprintf(text, sizeof text,
                "CharacterServer SC%d.%d.%d\n"
                "build date %s %s\n"
                "compiler: %s\n"
                "LINUX_EPOLL_COMPLETION_PORT POSTGRESQL_ODBC\n",
                kSourceCodeVersion, kMajorVersion, kMinorVersion, BuildDate(), BuildTime(),
                __VERSION__);
  return text;
}

std::string VersionBanner() {
  char text[512];
  std::snprintf(text, sizeof text, "CHR - INTERNATIONAL SC%d.%d", kSourceCodeVersion,
                kMajorVersion);
  std::string banner = text;
  switch (GetServerSettings().server_type) {
    case 0:
      banner += " FREE";
      break;
    case 1:
      banner += " BILL";
      break;
    case 2:
      banner += " PREMIUM";
      break;
    case 3:
      banner += " UNION";
      break;
    default:
      banner += " NORMAL";
      break;
  }
  if (g_state.has_own_server && g_state.own_server.name[0] != '\0') {
    banner += std::string(" ") + g_state.own_server.name;
  }
  if (InstanceCCharacterConfig()->IsIndoor()) banner += " - INDOOR";
  banner += std::string(" (") + BuildDate() + " " + BuildTime() + ")";
  return banner;
}

void Shutdown(std::unique_ptr<CharacterServer> server, platform::Window* window) {
  // The process-manager thread ignored its stop (a database call that does
  // not return) and still uses the components: destroying them would pull
  // them from under it, so the process ends here, its log written.
  if (CProcessMgr::WasAbandoned()) {
    MAIN_LOG_ALWAYS("process-manager thread did not stop; the server ends without its "
                    "shutdown steps");
    std::_Exit(kExitStopIncomplete);
  }
  // Progress texts, each drawn over the one before it.
  const char* progress[] = {
      "Waiting for all objects to be destroyed...UserStreamMgr.Destory()",
      "Waiting for all objects to be destroyed......",
      "Waiting for all objects to be destroyed.........AccountStreamMgr.Destroy()",
      "Waiting for all objects to be destroyed............",
      "Waiting for all objects to be destroyed..............ZoneSvrStreamMgr.Destroy()",
      "Waiting for all objects to be destroyed..........................................",
  };
  for (int i = 0; i < 6; ++i) {
    if (window != nullptr) window->DrawText(10, 480, progress[i], platform::Canvas::kRed);
    if (i % 2 == 1) platform::SleepMs(10);
  }
  MAIN_LOG("server terminated -------------------");
  // The components end in reverse start order: the admin endpoint first (its
  // thread reads the others), the main log and the crash handler last.
  server.reset();
}
