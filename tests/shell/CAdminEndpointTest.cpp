// The admin endpoint of the real CharacterServer against the private cluster:
// /metrics checked by Prometheus's own promtool and read back after what the
// players did, /ready and /live through their states, the status command,
// and hostile admin clients while players log in.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Socket.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ToZonePackets.h"
#include "support/DatabaseProxy.h"
#include "support/ServerUnderTest.h"
#include "support/TempDir.h"
#include "tools/peersim/GameClientSimulator.h"
#include "tools/peersim/ZoneServerSimulator.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;

using HttpAnswer = ServerUnderTest::AdminAnswer;

class CAdminEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    const uint32_t host = rows().address() >> 24;
    aid_ = 2740000 + 10 * host;
    map_ = "adm" + std::to_string(host);
    Psql("character", "DELETE FROM charinfo WHERE aid BETWEEN " + std::to_string(aid_) + " AND " +
                          std::to_string(aid_ + 9));
    Psql("ipinfo", "DELETE FROM MapInfo WHERE mapname = '" + map_ + "'");
    Psql("ipinfo", "SELECT admin_add_map(" + std::to_string(rows().zone_sid()) + ", '" + map_ + "', 0)");
    ASSERT_EQ(Psql("ipinfo", "SELECT count(*) FROM MapInfo WHERE mapname = '" + map_ + "'"), "1");
    ASSERT_EQ(Psql("character", "SELECT admin_add_character(" + std::to_string(aid_) +
                                    ", 0, 'ad" + std::to_string(aid_) + "', 0, '" + map_ +
                                    "', 40, 50) > 0"),
              "t");
    AccountServerSimulator::Account admit;
    admit.name = "admin";
    for (uint32_t aid = aid_; aid < aid_ + 9; ++aid) server_.account().SetAccount(aid, admit);
    AccountServerSimulator::Account refuse;
    refuse.answer = AccountServerSimulator::Account::Answer::kLogonError;
    refuse.error_code = 3;
    server_.account().SetAccount(refused_aid(), refuse);
    std::ofstream(server_.work() + "/SecondpwConfig.lua", std::ios::trunc)
        << "SetEnableSecondPW(0)\nfunction main() return true, \"good\" end\n";
  }
  void TearDown() override {
    server_.Stop();
    Psql("character", "DELETE FROM charinfo WHERE aid BETWEEN " + std::to_string(aid_) + " AND " +
                          std::to_string(aid_ + 9));
    Psql("ipinfo", "DELETE FROM MapInfo WHERE mapname = '" + map_ + "'");
  }
  void Start() {
    server_.Configure({{"MAX_USER_SLOT", "9"}, {"SERVER_TYPE", "0"}});
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    admin_port_ = server_.AdminPort();
    ASSERT_NE(admin_port_, 0) << server_.MainLog();
  }
  std::string Psql(const std::string& database, const std::string& sql) {
    return server_.Psql(database, sql);
  }
  const TestServerRows& rows() const { return server_.rows(); }
  uint32_t refused_aid() const { return aid_ + 9; }

  void StartZone(ZoneServerSimulator& zone) {
    ZoneServerSimulator::Options options;
    options.server_address = rows().address();
    options.server_port = rows().zone_port();
    options.zsid = rows().zone_sid();
    options.own_address = rows().address();
    options.listen_port_announced = rows().zone_row_port();
    options.game_listen_port = options.listen_port_announced;
    ASSERT_TRUE(zone.Start(options));
    ASSERT_TRUE(zone.WaitFor(protocol::HZ_AUTH_OK::kId, kTimeoutMs)) << server_.MainLog();
  }

  HttpAnswer Get(const std::string& path) const { return server_.AdminGet(admin_port_, path); }

  // promtool's verdict on an exposition: its exit code and what it printed.
  std::pair<int, std::string> Promtool(const std::string& exposition) {
    const std::string input = dir_.File("metrics.txt");
    std::ofstream(input, std::ios::trunc) << exposition;
    platform::ChildProcess promtool;
    if (!promtool.Start("/bin/sh", {"-c", "promtool check metrics < " + input}, "", {},
                        dir_.File("promtool.txt")) ||
        !promtool.Wait(30000)) {
      return {-1, "promtool did not run"};
    }
    return {promtool.exit_code(), ReadFile(dir_.File("promtool.txt"))};
  }

  // The value of the sample written exactly as `sample` (name and labels);
  // nothing when the exposition has no such line.
  static std::optional<double> Value(const std::string& exposition, const std::string& sample) {
    return ServerUnderTest::MetricValue(exposition, sample);
  }
  static double Delta(const std::string& before, const std::string& after, const std::string& sample) {
    return Value(after, sample).value_or(0) - Value(before, sample).value_or(0);
  }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
  TempDir dir_;
  uint32_t aid_ = 0;
  std::string map_;
  uint16_t admin_port_ = 0;
};

TEST_F(CAdminEndpointTest, MetricsPassPromtoolAndFollowWhatThePlayersDid) {
  Start();
  ZoneServerSimulator zone;
  StartZone(zone);
  const HttpAnswer before = Get("/metrics");
  ASSERT_EQ(before.status, 200);
  const auto [before_code, before_lint] = Promtool(before.body);
  EXPECT_EQ(before_code, 0) << before_lint;

  GameClientSimulator player;
  const auto login = player.LoginAndList(rows().address(), rows().client_port(), aid_, kTimeoutMs);
  ASSERT_TRUE(login.admitted) << GameClientSimulator::Describe(aid_, login);
  const auto make = player.MakeCharacter(1, "mk" + std::to_string(aid_), 0, kTimeoutMs);
  ASSERT_EQ(make.answer, GameClientSimulator::Make::Answer::kAccepted)
      << GameClientSimulator::DescribeMake(aid_, make);
  const auto selection = player.Select(0, kTimeoutMs);
  ASSERT_EQ(selection.answer, GameClientSimulator::Selection::Answer::kZoneAddress)
      << GameClientSimulator::DescribeSelection(aid_, 0, selection) << server_.MainLog();
  ASSERT_EQ(player.Arrive(selection, kTimeoutMs), std::optional<bool>(true));
  GameClientSimulator refused;
  const auto refusal =
      refused.LoginAndList(rows().address(), rows().client_port(), refused_aid(), kTimeoutMs);
  ASSERT_FALSE(refusal.admitted);
  ASSERT_EQ(refusal.refusal_code, 3);
  ASSERT_TRUE(zone.ReportCountAndLimit(1, 500));

  const std::string zsid = std::to_string(rows().zone_sid());
  std::string after;
  // The zone server's report is taken in one of the server's next passes.
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
    after = Get("/metrics").body;
    return Value(after, "hsvr_zone_server_user_limit{zsid=\"" + zsid + "\"}") == 500.0;
  })) << after;
  const auto [after_code, after_lint] = Promtool(after);
  EXPECT_EQ(after_code, 0) << after_lint;

  const struct {
    const char* sample;
    double moved;
  } counters[] = {
      {"hsvr_login_enters_total", 2},
      {"hsvr_login_admissions_total", 1},
      {"hsvr_login_refusals_total{reason=\"account_server\"}", 1},
      {"hsvr_login_refusals_total{reason=\"world_full\"}", 0},
      {"hsvr_login_account_refusals_total{code=\"3\"}", 1},
      {"hsvr_character_edits_total{command=\"make\",result=\"accepted\"}", 1},
      {"hsvr_handoffs_total", 1},
      {"hsvr_zone_arrivals_total{result=\"confirmed\"}", 1},
      {"hsvr_zone_arrivals_total{result=\"refused\"}", 0},
      {"hsvr_login_enter_to_page_count_seconds_count", 1},
      {"hsvr_login_enter_to_page_count_seconds_bucket{le=\"+Inf\"}", 1},
      // The player who went to the zone server stays listed.
      {"hsvr_users", 1},
  };
  for (const auto& c : counters) {
    EXPECT_EQ(Delta(before.body, after, c.sample), c.moved) << c.sample << "\n" << after;
  }
  const struct {
    std::string sample;
    double value;
  } gauges[] = {
      {"hsvr_zone_server_up{zsid=\"" + zsid + "\"}", 1},
      {"hsvr_zone_server_users{zsid=\"" + zsid + "\"}", 1},
      {"hsvr_sessions{kind=\"zone_server\"}", 1},
      {"hsvr_account_link_up", 1},
      {"hsvr_ready", 1},
      {"hsvr_live", 1},
      {"hsvr_second_password_db_up", 1},
  };
  for (const auto& g : gauges) EXPECT_EQ(Value(after, g.sample), g.value) << g.sample << "\n" << after;
  EXPECT_GT(Value(after, "hsvr_db_pool_connections{pool=\"character\"}").value_or(0), 0);
  // The list is read at the login and again after the make.
  EXPECT_GE(Delta(before.body, after, "hsvr_db_call_duration_seconds_count{procedure=\"usp_hsvr_chr_get3\"}"), 1);
  EXPECT_GT(Value(after, "hsvr_process_resident_memory_bytes").value_or(0), 1e6);
  EXPECT_GT(Value(after, "hsvr_process_threads").value_or(0), 32);
  EXPECT_GT(Delta(before.body, after, "hsvr_process_passes_total"), 0);
  EXPECT_NE(after.find("hsvr_build_info{version=\"SC14.2.2\""), std::string::npos);

  // The JSON and the person's view name the same zone server and counts.
  const HttpAnswer status = Get("/status");
  EXPECT_EQ(status.status, 200);
  EXPECT_NE(status.body.find("\"zsid\":" + zsid + ",\"address\":\"" + rows().address_text() + ":"),
            std::string::npos)
      << status.body;
  EXPECT_NE(status.body.find("\"ready\":true"), std::string::npos) << status.body;
  EXPECT_EQ(Get("/nothing").status, 404);
}

TEST_F(CAdminEndpointTest, ReadyAndLiveFollowTheAccountLinkTheDatabaseAndTheProcessThread) {
  // The character database through a relay the test can cut.
  const std::string dsn = server_.work() + "/character.dsn";
  DatabaseProxy proxy;
  ASSERT_TRUE(proxy.StartForDataSource(dsn, dsn));
  Start();
  EXPECT_EQ(Get("/ready").status, 200);
  EXPECT_EQ(Get("/live").status, 200);

  // The account link goes down and comes back.
  const std::string connects = "hsvr_account_link_connects_total";
  const std::string before = Get("/metrics").body;
  EXPECT_EQ(Value(before, connects), 1);
  server_.account().Stop();
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] { return Get("/ready").status == 503; }));
  EXPECT_EQ(Get("/ready").body, "account link: down\n");
  EXPECT_EQ(Get("/live").status, 200);
  ASSERT_TRUE(server_.account().Start(rows().address(), rows().account_port()));
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] { return Get("/ready").status == 200; }))
      << Get("/ready").body;
  EXPECT_EQ(Value(Get("/metrics").body, connects), 2);

  // The character database goes away: the next login finds it unreachable.
  proxy.Cut();
  {
    GameClientSimulator during;
    const auto login = during.LoginAndList(rows().address(), rows().client_port(), aid_, kTimeoutMs);
    EXPECT_EQ(login.refusal_code, protocol::HEADER_HC_REFUSE_ENTER::kServerProblem);
  }
  HttpAnswer ready = Get("/ready");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.body, "database pool character: its database was unreachable at the last call\n");
  EXPECT_EQ(Value(Get("/metrics").body, "hsvr_login_refusals_total{reason=\"database\"}"), 1);
  proxy.Resume();
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
    GameClientSimulator after;
    return after.LoginAndList(rows().address(), rows().client_port(), aid_ + 1, 2000).admitted &&
           Get("/ready").status == 200;
  })) << Get("/ready").body;

  // The process-manager thread is held in a database call (another session
  // holds the row its update waits for): /live turns 503 while /metrics
  // still answers, and 200 again once the thread goes on.
  const std::string jailed = std::to_string(aid_ + 2);
  ASSERT_EQ(Psql("character", "SELECT admin_add_character(" + jailed + ", 0, 'j" + jailed +
                                  "', 0, 'jail01', 1, 1) > 0"),
            "t");
  platform::ChildProcess holder;
  ASSERT_TRUE(holder.Start(HSVR_SOURCE_DIR "/scripts/db/cluster.sh",
                           {"psql", "character", "-c",
                            "BEGIN; SELECT 1 FROM charinfo WHERE aid = " + jailed +
                                " FOR UPDATE; SELECT pg_sleep(6); COMMIT;"},
                           "", {{"HSVR_DB_DIR", HSVR_DB_DIR}}, dir_.File("holder.txt")));
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
    return Psql("character", "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                             "AND query LIKE '%aid = " + jailed + " FOR UPDATE%'") != "0";
  }));
  int socket_error = 0;
  const platform::SocketHandle client =
      platform::Socket::Connect(rows().address(), rows().client_port(), &socket_error);
  ASSERT_NE(client, platform::kInvalidSocket);
  uint8_t enter[17] = {0x65, 0};
  for (int i = 0; i < 4; ++i) enter[2 + i] = static_cast<uint8_t>((aid_ + 2) >> (8 * i));
  platform::Socket::SendAll(client, enter, sizeof enter);
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] { return Get("/live").status == 503; }));
  const HttpAnswer metrics = Get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(Value(metrics.body, "hsvr_live"), 0);
  EXPECT_GT(Value(metrics.body, "hsvr_process_seconds_since_last_pass").value_or(0), 2);
  holder.Wait(30000);
  EXPECT_TRUE(ServerUnderTest::WaitFor([&] { return Get("/live").status == 200; }));
  platform::Socket::Close(client);
}

TEST_F(CAdminEndpointTest, TheStatusCommandPrintsTheServerForAPerson) {
  Start();
  ZoneServerSimulator zone;
  StartZone(zone);
  platform::ChildProcess command;
  const std::string target = rows().address_text() + ":" + std::to_string(admin_port_);
  ASSERT_TRUE(command.Start(HSVR_CHARACTER_SERVER, {"--status=" + target}, "", {},
                            dir_.File("status.txt")));
  ASSERT_TRUE(command.Wait(20000));
  const std::string printed = ReadFile(dir_.File("status.txt"));
  EXPECT_EQ(command.exit_code(), 0) << printed;
  for (const std::string& expected :
       {std::string("\nready: yes\nlive: yes\naccount link: up"),
        "  " + std::to_string(rows().zone_sid()) + " ",
        std::string("sessions: clients "), std::string(", zone servers 1\n"),
        std::string("switches: CriticalErrorLog "), std::string("  character     connections ")}) {
    EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\n" << printed;
  }
  // From the server's working directory the configuration names the endpoint.
  platform::ChildProcess here;
  ASSERT_TRUE(here.Start(HSVR_CHARACTER_SERVER, {"--status"}, server_.work(), {},
                         dir_.File("here.txt")));
  ASSERT_TRUE(here.Wait(20000));
  // ADMIN_LISTEN names port 0 there: nothing to ask.
  EXPECT_EQ(here.exit_code(), 1) << ReadFile(dir_.File("here.txt"));
}

// The status command against endpoints that never answer: one whose accept
// queue is full (the connect itself hangs), one that holds the connection in
// its queue and never reads it. Each ends with the address named; a closed
// port is refused at once.
TEST(AdminStatusCommandTest, GivesUpOnAnEndpointThatNeverAnswers) {
  TempDir dir;
  const uint32_t loopback = platform::Socket::AddressFromText("127.0.0.1");
  int error = 0;
  const platform::SocketHandle full = platform::Socket::Listen(loopback, 0, 0, &error);
  ASSERT_NE(full, platform::kInvalidSocket) << platform::Socket::ErrorText(error);
  // Backlog 0 holds one connection; the kernel drops further requests.
  const platform::SocketHandle filler =
      platform::Socket::Connect(loopback, platform::Socket::LocalPort(full), &error);
  ASSERT_NE(filler, platform::kInvalidSocket) << platform::Socket::ErrorText(error);
  const platform::SocketHandle silent = platform::Socket::Listen(loopback, 0, 8, &error);
  ASSERT_NE(silent, platform::kInvalidSocket) << platform::Socket::ErrorText(error);
  const platform::SocketHandle gone = platform::Socket::Listen(loopback, 0, 8, &error);
  ASSERT_NE(gone, platform::kInvalidSocket) << platform::Socket::ErrorText(error);
  const uint16_t closed_port = platform::Socket::LocalPort(gone);
  platform::Socket::Close(gone);

  struct Case {
    std::string name;
    uint16_t port;
    std::string expected;
    platform::ChildProcess command;
  };
  Case cases[] = {
      {"full", platform::Socket::LocalPort(full), " did not answer within 5 seconds\n", {}},
      {"silent", platform::Socket::LocalPort(silent), " did not answer within 5 seconds\n", {}},
      {"closed", closed_port, ": " + platform::Socket::ErrorText(ECONNREFUSED) + "\n", {}},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.command.Start(HSVR_CHARACTER_SERVER,
                                {"--status=127.0.0.1:" + std::to_string(c.port)}, "", {},
                                dir.File(c.name + ".txt")));
  }
  for (Case& c : cases) {
    ASSERT_TRUE(c.command.Wait(60000)) << c.name;
    const std::string printed = ReadFile(dir.File(c.name + ".txt"));
    EXPECT_EQ(c.command.exit_code(), 1) << c.name << ": " << printed;
    EXPECT_EQ(printed, "CharacterServer --status: 127.0.0.1:" + std::to_string(c.port) + c.expected)
        << c.name;
  }
  platform::Socket::Close(filler);
  platform::Socket::Close(full);
  platform::Socket::Close(silent);
}

TEST_F(CAdminEndpointTest, HostileAdminClientsDoNotHoldTheEndpointOrThePlayers) {
  Start();
  ASSERT_GE(platform::ProcessInfo::RaiseOpenFileLimit(), 1200u);
  // One request byte a second, a 1 MB request head, garbage, then 1000
  // connections that send nothing.
  int error = 0;
  const platform::SocketHandle slow = platform::Socket::Connect(rows().address(), admin_port_, &error);
  const platform::SocketHandle big = platform::Socket::Connect(rows().address(), admin_port_, &error);
  const std::string huge = "GET /" + std::string(1 << 20, 'a');
  platform::Socket::SendAll(big, huge.data(), huge.size());
  const platform::SocketHandle garbage = platform::Socket::Connect(rows().address(), admin_port_, &error);
  const std::string junk = "\x16\x03\x01 not http at all\r\n\r\n";
  platform::Socket::SendAll(garbage, junk.data(), junk.size());
  std::vector<platform::SocketHandle> idle;
  for (int i = 0; i < 1000; ++i) {
    const platform::SocketHandle socket = platform::Socket::Connect(rows().address(), admin_port_, &error);
    if (socket != platform::kInvalidSocket) idle.push_back(socket);
  }
  for (int i = 0; i < 8; ++i) {
    platform::Socket::SendAll(slow, "G", 1);
    GameClientSimulator player;
    const auto login = player.LoginAndList(rows().address(), rows().client_port(), aid_ + (i % 8), kTimeoutMs);
    EXPECT_TRUE(login.admitted) << GameClientSimulator::Describe(aid_ + (i % 8), login);
    platform::SleepMs(1000);
  }
  // Every hostile connection was closed by its deadline (5 s) or at once.
  size_t ended = 0;
  for (platform::SocketHandle socket : idle) {
    char byte;
    if (platform::Socket::Receive(socket, &byte, 1, 1000) != platform::Socket::kReceiveTimedOut) ++ended;
    platform::Socket::Close(socket);
  }
  EXPECT_EQ(ended, idle.size());
  char byte;
  EXPECT_NE(platform::Socket::Receive(slow, &byte, 1, 1000), platform::Socket::kReceiveTimedOut);
  platform::Socket::Close(slow);
  platform::Socket::Close(big);
  platform::Socket::Close(garbage);
  const HttpAnswer metrics = Get("/metrics");
  ASSERT_EQ(metrics.status, 200);
  EXPECT_GE(Value(metrics.body, "hsvr_admin_requests_total{result=\"over_limit\"}").value_or(0), 900);
  EXPECT_GE(Value(metrics.body, "hsvr_admin_requests_total{result=\"timed_out\"}").value_or(0), 10);
  EXPECT_EQ(Value(metrics.body, "hsvr_admin_requests_total{result=\"rejected\"}"), 2);
  EXPECT_EQ(Value(metrics.body, "hsvr_live"), 1);
}

// --log-stderr: each main-log line once more on standard error, one line
// each with its level; the log file keeps its own lines.
TEST_F(CAdminEndpointTest, LogStderrCopiesEveryMainLogLineWithItsLevel) {
  server_.SetLaunch({"--view=headless", "--log-stderr"}, {});
  Start();
  const std::string output = server_.Output();
  const std::string log = server_.MainLog();
  const std::string admin_line = "[ADMIN] listen " + rows().address_text() + ":";
  EXPECT_NE(log.find(admin_line), std::string::npos) << log;
  const size_t at = output.find(admin_line);
  ASSERT_NE(at, std::string::npos) << output;
  const size_t line_start = output.rfind('\n', at) + 1;
  EXPECT_EQ(output.compare(line_start, 10, "<5>NOTICE "), 0) << output.substr(line_start, 200);
  // A line written with a line break of its own stays one line.
  const size_t build = output.find("BULID DATE [");
  ASSERT_NE(build, std::string::npos) << output;
  EXPECT_EQ(output.rfind("<6>INFO ", build), output.rfind('\n', build) + 1);
  EXPECT_EQ(output.find("\n\n", build), std::string::npos);
}

}  // namespace
