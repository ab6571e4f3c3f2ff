/*
 * Answers the HTTP paths of the admin server from the live state of the process. Handle picks the
 * answer by path: /status, /status.txt and /metrics each take a fresh ReadStatus snapshot and
 * format it, while /ready and /live compute just their own verdict. That verdict comes from
 * NotReadyReasons and IsLive, which the snapshot calls too, so every format applies the same rule.
 * MetricsText adds further values that it reads straight from the components. The server holds a
 * callback into this object, so the destructor stops the server before any member goes away.
 */
#include "shell/CAdminEndpoint.h"

#include <algorithm>
#include <cstdio>

#include "Server/UserServer/CUserServer.h"
#include "Server/ZoneServer/CZoneServer.h"
#include "db/CSecondPasswdMgr.h"
#include "framework/core/NMetrics.h"
#include "framework/network/CNetwork.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/odbc/NODBCMetrics.h"
#include "framework/odbc/NODBCSessionMgr.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ProcessInfo.h"
#include "process/CAccountLink.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "process/ProcessMetrics.h"
#include "shell/CProcessMgr.h"
#include "shell/Character.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/CEnterTraceLog.h"
#include "shell/log/CIdentifyEnterTraceLog.h"

namespace {

using Type = metrics::ExpositionWriter::Type;

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass the test for control
    // characters below. The unsigned copy keeps it at 195, so it is copied unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      // The escape is six characters long and needs seven bytes with its terminating zero.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* JsonBool(bool value) { return value ? "true" : "false"; }

std::string Endpoint(uint32_t address, int32_t port) {
  return CNetwork::FormatAddress(address) + ":" + std::to_string(port);
}

}  // namespace

// Everything /status shows, read once per request.
struct CAdminEndpoint::Status {
  int32_t sid = 0;
  std::string banner;
  double uptime_seconds = 0;
  bool account_up = false;
  uint64_t account_connects = 0;
  // No real age is negative, so the sign alone tells the two cases apart. StatusText words them
  // differently; the JSON and the metrics print the -1 itself.
  double seconds_since_account_packet = -1;  // -1: none yet
  std::vector<ZoneServerEntry> zones;
  uint64_t users = 0;
  uint64_t pending_logins = 0;
  uint64_t keep_times = 0;
  int64_t client_sessions = 0;
  int64_t zone_sessions = 0;
  struct Switch {
    const char* name;
    bool on;
  };
  // The names are string literals set in ReadStatus, so the bare pointers stay valid. StatusJson
  // writes them as object keys without escaping, which a new name must allow for.
  std::vector<Switch> switches;
  std::vector<std::pair<std::string, NODBCSessionMgr::PoolCounts>> pools;
  bool second_password_db_up = false;
  bool ready = false;
  bool live = false;
  // The source of `ready`, which is true exactly when this list is empty.
  std::vector<std::string> not_ready;
};

// The wall clock is read once, here, so the start time in the metrics stays constant even if the
// system clock is set later. Uptime does not use it; that comes from the process's start tick.
CAdminEndpoint::CAdminEndpoint() : start_unix_seconds_(platform::WallClockSeconds()) {}

CAdminEndpoint::~CAdminEndpoint() {
  // server_ is the first data member and would be destroyed last, after serving_, which its
  // handler reads through NotReadyReasons. Stopping here acts while the whole object still exists.
  // The pointer is null when Start was not called or failed.
  if (server_ != nullptr) server_->Stop();
}

bool CAdminEndpoint::Start(uint32_t address, uint16_t port, std::string* error) {
  // The callback captures a bare `this`, so the endpoint must outlive the server it starts.
  server_ = std::make_unique<NAdminHttpServer>([this](const std::string& path) { return Handle(path); });
  if (server_->Start(address, port, error)) return true;
  // A server that failed to start is dropped at once, so port() goes back to 0 and the destructor
  // has nothing to stop.
  server_.reset();
  return false;
}

// Paths are compared whole and with their case, so "/ready/" or "/Ready" gets the 404 with the
// list of known paths. Each request computes its answer anew; nothing is cached between requests.
NAdminHttpResponse CAdminEndpoint::Handle(const std::string& path) {
  if (path == "/metrics") {
    // The version in the content type is that of the Prometheus text format, by which a scraper
    // knows how to parse the body.
    return {200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()};
  }
  if (path == "/ready") {
    // The status code alone carries the verdict for a probe; the body lists the reasons, one a
    // line, for a person.
    const std::vector<std::string> reasons = NotReadyReasons();
    if (reasons.empty()) return {200, "text/plain; charset=utf-8", "ready\n"};
    std::string body;
    for (const std::string& reason : reasons) body += reason + "\n";
    return {503, "text/plain; charset=utf-8", body};
  }
  if (path == "/live") {
    if (IsLive()) return {200, "text/plain; charset=utf-8", "live\n"};
    return {503, "text/plain; charset=utf-8",
            "the process-manager thread has not ended a pass for over 2 s\n"};
  }
  if (path == "/status") return {200, "application/json", StatusJson()};
  if (path == "/status.txt") return {200, "text/plain; charset=utf-8", StatusText()};
  return {404, "text/plain; charset=utf-8",
          "not found; try /metrics, /ready, /live, /status, /status.txt\n"};
}

bool CAdminEndpoint::IsLive() {
  // The limit itself still counts as live: 2000 ms since the last pass ended passes, 2001 ms does
  // not.
  return platform::timeGetTime() - InstanceCProcessMgr()->GetLastPassEndTick() <= kLiveWindowMs;
}

// Runs every check instead of stopping at the first failure, so one answer names all the causes.
// It reads the components directly and not a Status, because ReadStatus calls it to fill one.
std::vector<std::string> CAdminEndpoint::NotReadyReasons() {
  std::vector<std::string> reasons;
  const CUserServer* users = InstanceCUserServer();
  const CZoneServer* zones = InstanceCZoneServer();
  // The null tests must stay ahead of the port reads, which go through the same pointers. Relaxed
  // order is enough for serving_: it is a lone flag and no other data is published through it.
  if (!serving_.load(std::memory_order_relaxed) || users == nullptr || zones == nullptr ||
      users->GetListenPort() == 0 || zones->GetListenPort() == 0) {
    reasons.push_back("listeners: not accepting yet");
  }
  const CAccountLink* link = GetAccountLink();
  // A connected socket is not enough: the protocol on top of it must be up as well. ReadStatus
  // uses the same three conditions for account_up, and the two must be changed together.
  if (link == nullptr || !link->IsConnected() || !IsAccountProtocolUp()) {
    reasons.push_back("account link: down");
  }
  if (NODBCSessionMgr* databases = InstanceNODBCSessionMgr()) {
    for (const auto& [name, counts] : databases->GetAllPoolCounts()) {
      // The total includes the connections being reopened, so the difference is what is open now.
      // With 4 in all and 4 reconnecting, 0 are open and the pool is reported. With 1
      // reconnecting, 3 are open and the gauge of the last call decides. A pool adds one reason at
      // most.
      if (counts.all - counts.reconnecting == 0) {
        reasons.push_back("database pool " + name + ": no connection");
      } else if (GetNODBCMetrics().pool_unreachable.Get(name).Value() != 0) {
        reasons.push_back("database pool " + name + ": its database was unreachable at the last call");
      }
    }
  } else {
    // Without this branch a missing session manager would give no pool to complain about, and the
    // server could pass as ready.
    reasons.push_back("database pools: none");
  }
  const CSecondPasswdMgr* second = InstanceCSecondPasswdMgr();
  // A manager that does not exist counts as a connection that is down.
  if (second == nullptr || !second->IsDatabaseUp()) {
    reasons.push_back("second-password database connection: down");
  }
  return reasons;
}

// Collects the values one after another with no lock around the whole, so they do not belong to a
// single instant. If the account link drops midway, account_up can still be true while not_ready
// already lists the link. A formatter should call this once and use that one copy throughout.
CAdminEndpoint::Status CAdminEndpoint::ReadStatus() {
  Status status;
  const CharacterServerState& state = GetCharacterServerState();
  status.sid = state.local_sid;
  status.banner = VersionBanner();
  status.uptime_seconds = (platform::timeGetTime() - state.process_start_tick) / 1000.0;
  const CAccountLink* link = GetAccountLink();
  status.account_up = link != nullptr && link->IsConnected() && IsAccountProtocolUp();
  const ProcessMetrics& process = GetProcessMetrics();
  status.account_connects = process.account_link_connects.Value();
  // The tick is loaded once, so the value tested is the value used, and it is loaded before the
  // clock is read, so a packet arriving in between cannot lie ahead of the clock. A tick of 0
  // stands for no packet and leaves the -1 in place.
  if (const uint32_t last = process.account_last_packet_tick.load(std::memory_order_relaxed);
      last != 0) {
    status.seconds_since_account_packet = (platform::timeGetTime() - last) / 1000.0;
  }
  // The bound is the largest 32-bit value, so it is as wide as it can be. This list and the three
  // objects below are used without a null test: they must exist before the first request and for
  // as long as requests are answered.
  status.zones = InstanceCZoneServerList()->ChangedBefore(0xFFFFFFFFu);
  status.users = InstanceCUserList()->GetCount();
  status.pending_logins = InstanceCUserAuthenticate()->GetCount();
  status.keep_times = InstanceCUserVerify()->GetCount();
  // The two servers may be missing, as before start-up has made them; their session counts then
  // stay 0.
  if (const CUserServer* users = InstanceCUserServer()) status.client_sessions = users->GetSessionCount();
  if (const CZoneServer* zones = InstanceCZoneServer()) status.zone_sessions = zones->GetSessionCount();
  // A log that does not exist is shown as switched off.
  const auto log_on = [](const NFileLog* log) { return log != nullptr && log->IsOutputEnabled(); };
  // Both status pages print the switches in this order and under these names.
  status.switches = {{"CriticalErrorLog", log_on(InstanceCCriticalErrorLog())},
                     {"EnterTraceLog", log_on(InstanceCEnterTraceLog())},
                     {"PermissionIP", InstanceCPermissionIpList().IsCheckOn()},
                     {"IdentifyEnterTraceLog", log_on(InstanceCIdentifyEnterTraceLog())}};
  if (NODBCSessionMgr* databases = InstanceNODBCSessionMgr()) status.pools = databases->GetAllPoolCounts();
  if (const CSecondPasswdMgr* second = InstanceCSecondPasswdMgr()) {
    status.second_password_db_up = second->IsDatabaseUp();
  }
  // Filled by the same call that serves /ready, and `ready` is derived from the list, so a page
  // cannot say "ready" and list reasons too.
  status.not_ready = NotReadyReasons();
  status.ready = status.not_ready.empty();
  status.live = IsLive();
  return status;
}

// Writes the families one after another into a single writer. The text format wants each family
// announced once with all its samples together, so a labelled family calls Family first and then
// adds its samples before the next one begins.
std::string CAdminEndpoint::MetricsText() {
  metrics::ExpositionWriter out;
  const Status status = ReadStatus();

  out.Family("hsvr_sessions", Type::kGauge, "Connected sessions, by kind.");
  out.Sample("hsvr_sessions", static_cast<double>(status.client_sessions), {{"kind", "client"}});
  out.Sample("hsvr_sessions", static_cast<double>(status.zone_sessions), {{"kind", "zone_server"}});
  out.Family("hsvr_pooled_objects", Type::kGauge,
             "Pooled objects made at start or on demand, by pool and state.");
  // The two counts come from separate calls, and the free count may have grown past the created
  // one in between. Taking the smaller keeps the unsigned subtraction from wrapping: 10 created
  // and 4 free give 6 used, 10 created and 11 free give 0 used.
  const auto pooled = [&out](const char* pool, size_t created, size_t free) {
    out.Sample("hsvr_pooled_objects", static_cast<double>(free), {{"pool", pool}, {"state", "free"}});
    out.Sample("hsvr_pooled_objects", static_cast<double>(created - std::min(created, free)),
               {{"pool", pool}, {"state", "used"}});
  };
  // A component that does not exist adds no samples for its pool, which differs from a pool
  // reported as empty.
  if (CUserServer* users = InstanceCUserServer()) {
    pooled("client_session", users->GetPool().GetCreatedCount(), users->GetPool().GetFreeCount());
  }
  if (CZoneServer* zones = InstanceCZoneServer()) {
    pooled("zone_session", zones->GetPool().GetCreatedCount(), zones->GetPool().GetFreeCount());
  }
  if (NStreamObjectMgr* streams = InstanceNStreamObjectMgr()) {
    pooled("stream", streams->GetCreatedCount(), streams->GetFreeCount());
  }
  out.Gauge("hsvr_users", "Accounts on the user list (admitted, until they leave the world).",
            static_cast<double>(status.users));
  out.Gauge("hsvr_pending_logins", "Enter requests waiting for the account server's answer.",
            static_cast<double>(status.pending_logins));
  out.Gauge("hsvr_keep_times", "Listed accounts with a keep time running.",
            static_cast<double>(status.keep_times));

  // Appends to the same writer, so a metric added there must not reuse a family name written here.
  // The same holds for WriteNODBCMetrics below.
  WriteProcessMetrics(out);

  out.Family("hsvr_process_pass_duration_seconds", Type::kHistogram,
             "Time of one working pass of the process-manager thread.");
  const CProcessMgr& process = *InstanceCProcessMgr();
  out.HistogramSamples("hsvr_process_pass_duration_seconds", process.pass_seconds().Read());
  out.Counter("hsvr_process_passes_total", "Passes of the process-manager thread.",
              process.GetPassCount());
  out.Gauge("hsvr_process_seconds_since_last_pass",
            "Seconds since the process-manager thread last ended a pass.",
            (platform::timeGetTime() - process.GetLastPassEndTick()) / 1000.0);

  out.Gauge("hsvr_account_link_up", "1 while the account-server link is connected.",
            status.account_up ? 1 : 0);
  out.Counter("hsvr_account_link_connects_total",
              "Times the account-server link came up (every one after the first is a reconnect).",
              status.account_connects);
  out.Gauge("hsvr_account_link_seconds_since_last_packet",
            "Seconds since the account server's last packet (-1: none yet).",
            status.seconds_since_account_packet);

  // Writes one family with a sample for each listed zone server. The loop runs inside the family,
  // not the other way round, to keep its samples together: zones 11 and 12 give two lines of one
  // metric before the next metric starts. `value` picks the number out of the entry. With no zone
  // listed, the family has no samples.
  const auto zone_family = [&](const char* name, const char* help, auto value) {
    out.Family(name, Type::kGauge, help);
    for (const ZoneServerEntry& zone : status.zones) {
      const std::string zsid = std::to_string(zone.zsid);
      out.Sample(name, static_cast<double>(value(zone)), {{"zsid", zsid}});
    }
  };
  zone_family("hsvr_zone_server_up", "1 while the zone server is connected and authenticated.",
              [](const ZoneServerEntry& zone) { return zone.connected != 0 ? 1 : 0; });
  zone_family("hsvr_zone_server_users", "The user count the zone server last reported.",
              [](const ZoneServerEntry& zone) { return zone.user_count; });
  zone_family("hsvr_zone_server_user_limit", "The user limit the zone server last reported (0: none yet).",
              [](const ZoneServerEntry& zone) { return zone.user_limit; });
  zone_family("hsvr_zone_server_full", "1 while the zone server is closed to further players.",
              [](const ZoneServerEntry& zone) { return zone.full != 0 ? 1 : 0; });

  // The same shape as zone_family, with the database pool's name as the label.
  const auto pool_family = [&](const char* name, const char* help, auto value) {
    out.Family(name, Type::kGauge, help);
    for (const auto& [pool, counts] : status.pools) {
      out.Sample(name, static_cast<double>(value(counts)), {{"pool", pool}});
    }
  };
  // Connections being reopened are part of `all` and are taken off here, as in NotReadyReasons and
  // on both status pages.
  pool_family("hsvr_db_pool_connections", "Open connections of the database pool (idle or borrowed).",
              [](const NODBCSessionMgr::PoolCounts& c) { return c.all - c.reconnecting; });
  pool_family("hsvr_db_pool_free", "Idle connections of the database pool.",
              [](const NODBCSessionMgr::PoolCounts& c) { return c.idle; });
  pool_family("hsvr_db_pool_reconnecting", "Connections of the database pool being reopened.",
              [](const NODBCSessionMgr::PoolCounts& c) { return c.reconnecting; });
  WriteNODBCMetrics(out);
  out.Gauge("hsvr_second_password_db_up",
            "1 while the second-password manager's connection is open and its last call did not fail.",
            status.second_password_db_up ? 1 : 0);
  // Left out when there is no manager, not written as 0: Prometheus takes a falling counter for a
  // restart and would work out wrong rates.
  if (const CSecondPasswdMgr* second = InstanceCSecondPasswdMgr()) {
    out.Counter("hsvr_second_password_db_errors_total",
                "Calls of the second-password manager's connection that failed.",
                second->GetFailedCallCount());
  }

  // Both come from the snapshot taken at the top, not from a second evaluation at this point.
  out.Gauge("hsvr_ready", "1 while /ready answers 200.", status.ready ? 1 : 0);
  out.Gauge("hsvr_live", "1 while /live answers 200.", status.live ? 1 : 0);

  // The figures about the process are read here and not in ReadStatus, because neither status page
  // shows them.
  out.Gauge("hsvr_process_open_fds", "Descriptors the process has open.",
            static_cast<double>(platform::ProcessInfo::OpenDescriptors()));
  out.Gauge("hsvr_process_max_fds", "The process's limit of open descriptors.",
            static_cast<double>(platform::ProcessInfo::OpenFileLimit()));
  // Converted from KiB to bytes: 2048 KiB is written as 2097152.
  out.Gauge("hsvr_process_resident_memory_bytes", "Resident memory of the process.",
            static_cast<double>(platform::ProcessInfo::ResidentKiB()) * 1024.0);
  out.Gauge("hsvr_process_threads", "Threads of the process.",
            static_cast<double>(platform::ProcessInfo::ThreadCount()));
  out.Gauge("hsvr_process_start_time_seconds", "Start time of the process, in seconds since 1970.",
            static_cast<double>(start_unix_seconds_));
  out.Family("hsvr_build_info", Type::kGauge, "Always 1; the labels name the build.");
  out.Sample("hsvr_build_info", 1.0,
             {{"version", BuildVersion()}, {"build_date", std::string(BuildDate()) + " " + BuildTime()}});
  // Null when MetricsText is called directly without a started server; the request counters are
  // then left out.
  if (server_ != nullptr) {
    const NAdminHttpServer::Counts& counts = server_->counts();
    out.Family("hsvr_admin_requests_total", Type::kCounter,
               "Requests to the admin endpoint, by how they ended.");
    out.Sample("hsvr_admin_requests_total", counts.requests.Value(), {{"result", "answered"}});
    out.Sample("hsvr_admin_requests_total", counts.rejected.Value(), {{"result", "rejected"}});
    out.Sample("hsvr_admin_requests_total", counts.timed_out.Value(), {{"result", "timed_out"}});
    out.Sample("hsvr_admin_requests_total", counts.over_limit.Value(), {{"result", "over_limit"}});
  }
  return out.text();
}

std::string CAdminEndpoint::StatusJson() {
  const Status s = ReadStatus();
  // Built by appending only: each piece is a key with its value, written
  // after a comma unless it opens an object or array.
  std::string j;
  // Decides about the comma from the last character written. After "{" the key sid gives {"sid":
  // and, once its value 5 stands there, the key banner gives ,"banner": next. A string value
  // cannot mislead the test, since it ends in its closing quote whatever its text holds. The name
  // is written unescaped, so only plain names may be passed.
  const auto key = [&j](const char* name) {
    if (!j.empty() && j.back() != '{' && j.back() != '[') j += ',';
    j += '"';
    j += name;
    j += "\":";
  };
  // The comma rule of `key` for array elements, which have no name. It must run before the
  // element's opening brace is added; the first key inside then sees "{" and adds no second comma.
  const auto item = [&j]() {
    if (!j.empty() && j.back() != '{' && j.back() != '[') j += ',';
  };
  // Integers pass through double, which holds them exactly up to 2^53.
  const auto number = [&j](double value) { j += metrics::ExpositionWriter::FormatValue(value); };
  j += '{';
  key("sid");
  number(s.sid);
  key("banner");
  j += JsonString(s.banner);
  key("uptime_seconds");
  number(s.uptime_seconds);
  key("ready");
  j += JsonBool(s.ready);
  key("not_ready");
  j += '[';
  for (const std::string& reason : s.not_ready) {
    item();
    j += JsonString(reason);
  }
  j += ']';
  key("live");
  j += JsonBool(s.live);
  key("account_link");
  j += '{';
  key("up");
  j += JsonBool(s.account_up);
  key("connects");
  number(static_cast<double>(s.account_connects));
  key("seconds_since_last_packet");
  number(s.seconds_since_account_packet);
  j += '}';
  key("zone_servers");
  j += '[';
  for (const ZoneServerEntry& z : s.zones) {
    item();
    j += '{';
    key("zsid");
    number(z.zsid);
    key("address");
    j += JsonString(Endpoint(z.address, z.port));
    key("up");
    j += JsonBool(z.connected != 0);
    key("users");
    number(z.user_count);
    key("user_limit");
    number(z.user_limit);
    key("full");
    j += JsonBool(z.full != 0);
    j += '}';
  }
  j += ']';
  key("users");
  number(static_cast<double>(s.users));
  key("pending_logins");
  number(static_cast<double>(s.pending_logins));
  key("keep_times");
  number(static_cast<double>(s.keep_times));
  key("sessions");
  j += '{';
  key("clients");
  number(static_cast<double>(s.client_sessions));
  key("zone_servers");
  number(static_cast<double>(s.zone_sessions));
  j += '}';
  key("switches");
  j += '{';
  // An object keyed by switch name, not an array, so `key` does the commas and `item` is not
  // needed.
  for (const Status::Switch& sw : s.switches) {
    key(sw.name);
    j += JsonBool(sw.on);
  }
  j += '}';
  key("pools");
  j += '[';
  for (const auto& [name, c] : s.pools) {
    item();
    j += '{';
    key("name");
    // Unlike the switch names, pool names are data from the session manager and go through
    // JsonString.
    j += JsonString(name);
    key("connections");
    number(static_cast<double>(c.all - c.reconnecting));
    key("free");
    number(static_cast<double>(c.idle));
    key("reconnecting");
    number(static_cast<double>(c.reconnecting));
    j += '}';
  }
  j += ']';
  key("second_password_db_up");
  j += JsonBool(s.second_password_db_up);
  j += "}\n";
  return j;
}

// Lays out the snapshot as lines for a person. The status command prints this text and also
// searches it, so the ready line is an interface between the two.
std::string CAdminEndpoint::StatusText() {
  const Status s = ReadStatus();
  char line[512];
  std::string t;
  const uint64_t up = static_cast<uint64_t>(s.uptime_seconds);
  // The fraction of a second was dropped above; 93784 seconds then print as 1d 02:03:04. snprintf
  // cuts at 511 characters, so the banner has to leave room for the final newline, which the ready
  // line depends on.
  std::snprintf(line, sizeof line, "%s\nserver id %d, up %llud %02llu:%02llu:%02llu\n", s.banner.c_str(),
                s.sid, static_cast<unsigned long long>(up / 86400),
                static_cast<unsigned long long>(up / 3600 % 24),
                static_cast<unsigned long long>(up / 60 % 60), static_cast<unsigned long long>(up % 60));
  t += line;
  // RunStatusCommand looks for a newline followed by exactly "ready: yes" and exits with 0 if it
  // is there, else with 3. Changing the wording, or putting something before it on the line, would
  // make that command call a ready server not ready.
  t += std::string("ready: ") + (s.ready ? "yes" : "no");
  // Each reason brings its own newline in front and is indented, so it cannot be taken for the
  // ready line. The line before stays open until the live line's leading newline closes it.
  for (const std::string& reason : s.not_ready) t += "\n  " + reason;
  t += std::string("\nlive: ") + (s.live ? "yes" : "no") + "\n";
  if (s.seconds_since_account_packet < 0) {
    std::snprintf(line, sizeof line, "account link: %s (came up %llu times, no packet yet)\n",
                  s.account_up ? "up" : "down", static_cast<unsigned long long>(s.account_connects));
  } else {
    std::snprintf(line, sizeof line, "account link: %s (came up %llu times, last packet %.1f s ago)\n",
                  s.account_up ? "up" : "down", static_cast<unsigned long long>(s.account_connects),
                  s.seconds_since_account_packet);
  }
  t += line;
  t += "zone servers:\n";
  if (s.zones.empty()) t += "  none listed\n";
  for (const ZoneServerEntry& z : s.zones) {
    // The address column is 21 wide, which fits the longest dotted address with its port: 15 + 1 +
    // 5 characters. The string Endpoint returns is a temporary that lives until the end of this
    // call, so its c_str() is valid here.
    std::snprintf(line, sizeof line, "  %-5d %-21s %-4s users %u of %u%s\n", z.zsid,
                  Endpoint(z.address, z.port).c_str(), z.connected != 0 ? "up" : "down",
                  z.user_count, z.user_limit, z.full != 0 ? ", full" : "");
    t += line;
  }
  std::snprintf(line, sizeof line,
                "users %llu, pending logins %llu, keep times %llu\nsessions: clients %lld, zone servers %lld\n",
                static_cast<unsigned long long>(s.users), static_cast<unsigned long long>(s.pending_logins),
                static_cast<unsigned long long>(s.keep_times), static_cast<long long>(s.client_sessions),
                static_cast<long long>(s.zone_sessions));
  t += line;
  t += "switches:";
  for (const Status::Switch& sw : s.switches) t += std::string(" ") + sw.name + " " + (sw.on ? "yes" : "no");
  t += "\ndatabase pools:\n";
  for (const auto& [name, c] : s.pools) {
    std::snprintf(line, sizeof line, "  %-13s connections %zu, free %zu, reconnecting %zu\n", name.c_str(),
                  c.all - c.reconnecting, c.idle, c.reconnecting);
    t += line;
  }
  // This connection is not an entry of s.pools, so it has a line of its own without counts,
  // printed even when no pool is listed.
  t += std::string("  second password ") + (s.second_password_db_up ? "up" : "down") + "\n";
  return t;
}
