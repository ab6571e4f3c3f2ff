/*
 * Tries out the server's configuration the way a start would use it and gathers the problems
 * instead of stopping at the first. A temporary Check goes through the config file, the scripts,
 * the filters, the local address, the databases and the server list in that order, later steps
 * using the values and components that earlier ones left. Loaders that complain through message
 * boxes are overheard by a hook, and Loaded joins the boxes with the loader's result. Run then
 * reduces each problem and warning to a single line.
 */
#include "shell/CConfigCheck.h"

#include <optional>
#include <utility>

#include "db/CIPInfoDB.h"
#include "db/CMapInfoList.h"
#include "db/CSecondPasswdMgr.h"
#include "db/CServerInfoList.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/CNetwork.h"
#include "framework/odbc/NODBCConnectionString.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/platform/FileSystem.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/Socket.h"
#include "process/CAccessibleMapInfoList.h"
#include "process/CZoneServerList.h"
#include "shell/CFilterReload.h"
#include "shell/Character.h"
#include "shell/config/CCharacterConfig.h"
#include "shell/config/CCharacterConfigScript.h"
#include "shell/config/CInfoScript.h"
#include "shell/config/CStartMapMgr.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ServerSettings.h"
#include "shell/config/TextFileReader.h"
#include "shell/crypt/CStringCrypt.h"

namespace {

constexpr const char* kConfigFile = CCharacterConfig::kFileName;

// The state of one check. The components it makes are members, so they stay alive for the later
// steps that reach them through their Instance functions. Problems and warnings are only ever
// added, so an object serves for one Run.
class Check {
 public:
  // The hook is set before any component is made, so no loader's box is missed. It captures
  // `this`, which is why the class cannot be copied.
  Check() {
    // Every box a loader shows is a problem of its file; it is also echoed
    // to standard error as a box always is.
    platform::MessageBox::SetHook([this](const std::string& title, const std::string& text) {
      boxes_.push_back("[" + title + "] " + text);
    });
  }
  // The components the check made end after the hook, in reverse order of
  // their members.
  ~Check() { platform::MessageBox::SetHook(nullptr); }
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;

  // Without a readable config file there are no passwords, so the databases are skipped, but the
  // scripts, filters and address are still checked. The server list is read from the databases and
  // needs all four logins to have worked.
  CConfigCheck::Report Run() {
    const bool config_read = CheckConfigFile();
    CheckScripts(config_read);
    for (const std::string& problem : CFilterReload::FindProblems("")) problems_.push_back(problem);
    const uint32_t local_address = CheckLocalAddress();
    if (config_read && CheckDatabases()) CheckServerList(local_address);
    return {problems_, warnings_};
  }

 private:
  // A loader's result: false adds a line naming `file` and the boxes it showed.
  void Loaded(const std::string& file, bool ok, const std::string& what) {
    // Boxes count even when the loader succeeds: one box then gives "file: loaded with complaints;
    // [title] text". A failure without a box gives "file: " and `what`. The boxes are cleared
    // afterwards so that they do not turn up under the next file.
    if (ok && boxes_.empty()) return;
    std::string line = file + ": " + (ok ? "loaded with complaints" : what);
    for (const std::string& box : boxes_) line += "; " + box;
    boxes_.clear();
    problems_.push_back(line);
  }

  // Returns false only when the file cannot be read. Wrong or missing values are added as problems
  // but still give true, so the remaining checks go on.
  bool CheckConfigFile() {
    std::string text;
    if (!TextFileReader::ReadAll(kConfigFile, text)) {
      problems_.push_back(std::string(kConfigFile) + ": cannot be read");
      return false;
    }
    config_.LoadFromText(text);
    for (const std::string& problem : FindConfigKeyProblems(config_, kConfigFile)) {
      problems_.push_back(problem);
    }
    ServerSettings settings;
    // The ranges are tested only after a successful Read, so a missing SERVER_TYPE is reported by
    // itself.
    if (!settings.Read(config_, nullptr)) {
      problems_.push_back(std::string(kConfigFile) + ": SERVER_TYPE is missing (it is required)");
    } else if (const std::string range = settings.CheckRanges(); !range.empty()) {
      problems_.push_back(range);
    }
    // Runs even after a failed Read, so ADMIN_LISTEN and the password key are checked in the same
    // pass.
    settings.ReadLate(config_, nullptr);
    if (!ServerSettings::ParseListenAddress(settings.admin_listen)) {
      problems_.push_back(std::string(kConfigFile) + ": ADMIN_LISTEN " + settings.admin_listen +
                          " is neither 0 nor <dotted address>:<port>");
    }
    // The key is optional: leaving it out is no problem, only a malformed one is.
    if (settings.character_password_key &&
        !ParseCharacterPasswordKey(*settings.character_password_key)) {
      problems_.push_back(std::string(kConfigFile) +
                          ": CHARACTER_PASSWORD_KEY is not 64 hexadecimal digits (32 bytes)");
    }
    // All three passwords must be present and decodable. USER_DBPW is only tested, since none of
    // the pools opened below uses it. A password that fails here stays empty in its member.
    for (const char* key : {"GAME_DBPW", "USER_DBPW", "GLOBAL_DBPW"}) {
      const std::optional<std::string> encoded = config_.Get(key);
      std::string plain;
      std::string error;
      if (!encoded) {
        problems_.push_back(std::string(kConfigFile) + ": " + key + " is missing");
      } else if (!CStringCrypt().Decode(*encoded, plain, error)) {
        problems_.push_back(std::string(kConfigFile) + ": " + key +
                            " cannot be decoded (" + error + "); encode it with dbpwcrypt");
      } else if (std::string(key) == "GAME_DBPW") {
        game_password_ = plain;
      } else if (std::string(key) == "GLOBAL_DBPW") {
        global_password_ = plain;
      }
    }
    return true;
  }

  void CheckScripts(bool config_read) {
    if (config_read) {
      // A separate object takes the script's values, so config_ stays as CheckConfigFile loaded
      // it.
      CCharacterConfig config;
      boxes_.clear();  // the passwords' boxes were named above already
      Loaded(CCharacterConfig::kScriptName,
             CCharacterConfigScript::Run(config, CCharacterConfig::kScriptName),
             "the script failed");
    }
    Loaded(CStartMapMgr::kScriptName, start_maps_.Make(), "the script failed");
    // Make creates the instance that Init is then called on, so the order matters, and Init is
    // skipped when Make fails.
    const bool second = second_password_.Make() && InstanceCSecondPasswdMgr()->Init();
    Loaded(CSecondPasswdMgr::kScriptName, second, "the script failed");
  }

  // Prefers the public address and falls back to the private one. With neither it reports a
  // problem and returns 0, and that value is still passed on to CheckServerList.
  uint32_t CheckLocalAddress() {
    uint32_t address = 0;
    if (network_.Make()) {
      const uint32_t public_address = InstanceCNetwork()->GetLocalIP(CNetwork::kPublic);
      const uint32_t private_address = InstanceCNetwork()->GetLocalIP(CNetwork::kPrivate);
      address = public_address != 0 ? public_address : private_address;
    }
    if (address == 0) {
      problems_.push_back("myip.ini: no address for this machine (neither the file nor the "
                          "host name gives one)");
    }
    return address;
  }

  // Logs in to the four databases, one connection each, and asks each for
  // its client encoding.
  bool CheckDatabases() {
    // Each step needs the one before it, and the chain stops at the first that fails.
    if (!messages_.Make() || !databases_.Make(nullptr) || !InstanceNODBCSessionMgr()->Start()) {
      problems_.push_back("the database layer cannot start");
      return false;
    }
    bool all = true;
    const struct {
      const char* name;
      const char* dsn_file;
      // A reference to a member of Check, which outlives this local table; three of the four pools
      // share one password.
      const std::string& password;
    } pools[] = {
        {"global", "global.dsn", global_password_},
        {"ipinfo", "ipinfo.dsn", game_password_},
        {"characterlog", "characterlog.dsn", game_password_},
        {"character", "character.dsn", game_password_},
    };
    // A pool that fails does not end the loop, so all broken pools are named in one run. An
    // encoding warning leaves `all` true, as the login itself worked.
    for (const auto& pool : pools) {
      if (!platform::FileSystem::FileExists(pool.dsn_file)) {
        problems_.push_back(std::string(pool.dsn_file) + ": missing");
        all = false;
        continue;
      }
      const StartupResult added = InstanceNODBCSessionMgr()->AddSession(
          pool.name, NODBCConnectionString::FileDsn(pool.dsn_file, pool.password), 1);
      if (!added.ok) {
        problems_.push_back(std::string(pool.dsn_file) + ": cannot log in: " +
                            FormatErrorRecord(added));
        all = false;
        continue;
      }
      if (std::string warning = ClientEncodingWarning(pool.name, pool.dsn_file);
          !warning.empty()) {
        warnings_.push_back(std::move(warning));
      }
    }
    return all;
  }

  // Needs the logged-in pools of CheckDatabases. It finds this machine's row by address, then
  // checks the tables, the map script and the addresses that the row tells the server to listen
  // on.
  void CheckServerList(uint32_t local_address) {
    const bool map_db = ip_info_db_.Make();
    // Drops the boxes shown since the last Loaded call, which would otherwise appear under the map
    // table. A failed Make is still reported, through map_db.
    boxes_.clear();
    Loaded("the map table (ipinfo)", map_db && InstanceCIPInfoDB()->LoadMapInfo().ok(), "cannot be read");
    if (!server_list_.Make()) {
      Loaded("the server list (global)", false, "cannot be read");
      return;
    }
    boxes_.clear();
    const int32_t sid =
        InstanceCServerInfoList()->GetLocalSID(local_address, SERVERINFO::kCharacterServer);
    const std::optional<SERVERINFO> own = InstanceCServerInfoList()->GetServerInfo(sid);
    if (!zone_servers_.Make()) {
      problems_.push_back("the zone server list cannot be made");
      return;
    }
    if (own) {
      // The zone list must be filled before the map script runs, because `maps` is built on it.
      for (const SERVERINFO& zone :
           InstanceCServerInfoList()->GetServerInfoList(SERVERINFO::kZoneServer, sid)) {
        InstanceCZoneServerList()->Add(zone.SID, zone.ip, zone.port, zone.ip2, zone.port2);
      }
    }
    CAccessibleMapInfoList maps(InstanceCMapInfoList(), *InstanceCZoneServerList());
    Loaded(CAccessibleMapInfoList::kScriptName, maps.Init(), "the script failed");
    // Tested only now, so the map script is checked even when this machine has no row, then with
    // an empty zone list.
    if (!own) {
      problems_.push_back(MissingOwnRowText(local_address));
      return;
    }
    const std::string row = "the server list's row SID " + std::to_string(sid);
    if (!InstanceCServerInfoList()->GetServerInfo(own->parentSID)) {
      problems_.push_back(row + ": its account server SID " + std::to_string(own->parentSID) +
                          " has no row");
    }
    CheckListen(row + ", clients", own->ip, own->port);
    CheckListen(row + ", zone servers", own->ip2, own->port2);
  }

  // Tests an address by really listening on it, so a port held by another process, a running
  // server included, is reported. The range test comes before the cast to 16 bits, which would
  // turn 70000 into 4464.
  void CheckListen(const std::string& what, uint32_t address, int32_t port) {
    const std::string where = CNetwork::FormatAddress(address) + ":" + std::to_string(port);
    if (port <= 0 || port > 65535) {
      problems_.push_back(what + ": port " + std::to_string(port) + " is not a port");
      return;
    }
    int error = 0;
    const platform::SocketHandle socket =
        platform::Socket::Listen(address, static_cast<uint16_t>(port), 1, &error);
    if (socket == platform::kInvalidSocket) {
      problems_.push_back(what + ": cannot listen on " + where + ": " +
                          platform::Socket::ErrorText(error));
      return;
    }
    // The socket was only a trial; left open, it would hold the port until the process ends.
    platform::Socket::Close(socket);
  }

  CInfoScript config_;
  std::string game_password_;
  std::string global_password_;
  std::vector<std::string> problems_;
  std::vector<std::string> warnings_;
  std::vector<std::string> boxes_;
  // The components the check makes, in the order a start makes them.
  NSingletonSlot<NMessageMgr> messages_;
  // Declared after messages_ and so destroyed before it: the session thread ends while the message
  // manager still exists.
  NSingletonSlot<NODBCSessionMgr> databases_;  // stops its session thread when destroyed
  NSingletonSlot<CZoneServerList> zone_servers_;
  NSingletonSlot<CNetwork> network_;
  NSingletonSlot<CStartMapMgr> start_maps_;
  NSingletonSlot<CIPInfoDB> ip_info_db_;
  NSingletonSlot<CServerInfoList> server_list_;
  NSingletonSlot<CSecondPasswdMgr> second_password_;
};

// A multi-line text (a driver's diagnostic record) on one line: its lines
// joined with "; ", blanks at their ends dropped.
std::string OneLine(const std::string& text) {
  // For example "a \r\n\r\n  b" becomes "a; b": the blank line adds nothing, not even a separator.
  std::string line;
  size_t start = 0;
  // With <= a text that ends in a newline gets one more, empty pass, which adds nothing. The loop
  // ends because start moves past the size.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r')) {
      part.pop_back();
    }
    const size_t first = part.find_first_not_of(" \t");
    if (first != std::string::npos) line += (line.empty() ? "" : "; ") + part.substr(first);
    start = end + 1;
  }
  return line;
}

}  // namespace

CConfigCheck::Report CConfigCheck::Run() {
  // The temporary Check dies at the end of this statement, which removes the hook and ends its
  // components. The report holds its own copies of the strings and is unaffected.
  Report report = Check().Run();
  for (std::string& problem : report.problems) problem = OneLine(problem);
  for (std::string& warning : report.warnings) warning = OneLine(warning);
  return report;
}
