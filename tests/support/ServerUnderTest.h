// The real CharacterServer for an end-to-end test: a working folder prepared
// from run-template/ with the cluster's data sources, server rows and free
// ports of the test's own (TestServerRows), an account-server simulator
// where those rows put the account server, and the server process itself,
// started with configuration keys of the test's choice; a sanitizer report
// the server printed fails the test once it has ended. Owned by the test's
// thread; the destructor stops what it started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "support/SanitizerReport.h"
#include "support/TempDir.h"
#include "support/TestServerRows.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "tools/peersim/GameClientSimulator.h"

class ServerUnderTest {
 public:
  // An account with no characters, admitted so that the server's readiness
  // can be probed with a login.
  static constexpr uint32_t kProbeAid = 2000005;

  // `server`, `dbpwcrypt`, `source_dir`, `db_dir`: the executables, the
  // working tree and the cluster's state folder.
  ServerUnderTest(std::string server, std::string dbpwcrypt, std::string source_dir,
                  std::string db_dir)
      : server_path_(std::move(server)),
        dbpwcrypt_(std::move(dbpwcrypt)),
        source_dir_(std::move(source_dir)),
        db_dir_(std::move(db_dir)),
        rows_(source_dir_, db_dir_, dir_.File("server_rows.txt")) {}
  ~ServerUnderTest() {
    Stop();
    account_.Stop();
  }
  ServerUnderTest(const ServerUnderTest&) = delete;
  ServerUnderTest& operator=(const ServerUnderTest&) = delete;

  // Claims the rows, starts the account simulator (which admits the probe
  // account; the test adds its own accounts to account()) and prepares the
  // working folder. False with *error set on failure.
  bool Prepare(std::string* error) {
    AccountServerSimulator::Account admit;
    admit.name = "probe";
    account_.SetAccount(kProbeAid, admit);
    if (!rows_.Create(error)) return false;
    if (!account_.Start(rows_.address(), rows_.account_port())) {
      *error = rows_.address_text() + ":" + std::to_string(rows_.account_port()) + " is taken";
      return false;
    }
    work_ = dir_.File("work");
    platform::ChildProcess install;
    if (!install.Start("/bin/bash",
                       {source_dir_ + "/run-template/install.sh", work_, dbpwcrypt_,
                        db_dir_ + "/password"},
                       "", {}, dir_.File("install.txt")) ||
        !install.Wait(30000) || install.exit_code() != 0) {
      *error = "install.sh failed: " + ReadFile(dir_.File("install.txt"));
      return false;
    }
    UseDataSources(db_dir_);
    rows_.WriteMyIp(work_);
    std::filesystem::create_directories(dir_.File("locks"));
    // The admin endpoint on the test's own address and any free port, so
    // servers of parallel tests never meet on its default port.
    Configure({{"ADMIN_LISTEN", rows_.address_text() + ":0"}});
    return true;
  }

  // Gives the working folder the four data sources of `dir` (for the same
  // role and password as the cluster's): a server on a standby pair. Before Start.
  void UseDataSources(const std::string& dir) {
    for (const char* dsn : {"global.dsn", "ipinfo.dsn", "characterlog.dsn", "character.dsn"}) {
      std::filesystem::copy_file(dir + "/" + dsn, work_ + "/" + dsn,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // The admin endpoint's port, from the main log's "[ADMIN] listen" line
  // of the running server; 0 when there is none.
  uint16_t AdminPort() const {
    const std::string log = MainLog();
    const std::string mark = "[ADMIN] listen " + rows_.address_text() + ":";
    const size_t at = log.rfind(mark);
    return at == std::string::npos
               ? 0
               : static_cast<uint16_t>(std::stoi(log.substr(at + mark.size(), 5)));
  }

  // GET `path` from the admin endpoint on `port` (AdminPort()); status 0
  // when nothing answered within 10 s.
  struct AdminAnswer {
    int status = 0;
    std::string body;
  };
  AdminAnswer AdminGet(uint16_t port, const std::string& path) const {
    int error = 0;
    const platform::SocketHandle socket = platform::Socket::Connect(rows_.address(), port, &error);
    if (socket == platform::kInvalidSocket) return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: test\r\n\r\n";
    platform::Socket::SendAll(socket, request.data(), request.size());
    const std::string response = platform::Socket::ReceiveUntilClosed(socket, 10000);
    platform::Socket::Close(socket);
    const size_t body = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.1 ", 0) != 0 || body == std::string::npos) return {};
    return {std::stoi(response.substr(9, 3)), response.substr(body + 4)};
  }
  // The value of `sample` (a metric's name with its labels, as exposed) in a
  // /metrics answer; nothing when it is not there.
  static std::optional<double> MetricValue(const std::string& exposition,
                                           const std::string& sample) {
    const std::string start = sample + " ";
    size_t at = exposition.rfind("\n" + start);
    if (at == std::string::npos) return std::nullopt;
    at += 1 + start.size();
    return std::stod(exposition.substr(at, exposition.find('\n', at) - at));
  }

  // One statement on a database of the private cluster through its psql
  // tool, as the cluster's role; the first line of what it printed.
  static std::string Psql(const std::string& source_dir, const std::string& db_dir,
                          const TempDir& dir, const std::string& database, const std::string& sql) {
    platform::ChildProcess psql;
    const std::string output = dir.File("psql.txt");
    std::filesystem::remove(output);
    if (!psql.Start(source_dir + "/scripts/db/cluster.sh", {"psql", database, "-tAc", sql}, "",
                    {{"HSVR_DB_DIR", db_dir}}, output) ||
        !psql.Wait(30000)) {
      return "<psql failed>";
    }
    const std::string text = ReadFile(output);
    return text.substr(0, text.find('\n'));
  }
  std::string Psql(const std::string& database, const std::string& sql) const {
    return Psql(source_dir_, db_dir_, dir_, database, sql);
  }

  // Sets configuration keys of character.config.txt (replacing the key's
  // line, or adding one) before Start.
  void Configure(const std::map<std::string, std::string>& keys) {
    const std::string path = work_ + "/character.config.txt";
    std::string config = ReadFile(path);
    for (const auto& [key, value] : keys) {
      const std::string line = key + " " + value;
      const size_t at = config.find("\n" + key + " ");
      if (at == std::string::npos) {
        config += "\n" + line + "\n";
      } else {
        config.replace(at + 1, config.find('\n', at + 1) - at - 1, line);
      }
    }
    std::ofstream(path, std::ios::trunc) << config;
  }

  // Command-line arguments and environment entries of the next Start.
  void SetLaunch(std::vector<std::string> arguments,
                 std::map<std::string, std::string> environment) {
    arguments_ = std::move(arguments);
    environment_ = std::move(environment);
  }

  // The server's descriptor limit (soft and hard) for the next Start; 0
  // leaves the test's own.
  void SetDescriptorLimit(uint64_t limit) { descriptor_limit_ = limit; }

  // Starts the server and waits until a login gets through. False with
  // *error holding the server's output otherwise.
  bool Start(std::string* error) {
    server_ = std::make_unique<platform::ChildProcess>();
    server_->SetDescriptorLimit(descriptor_limit_);
    std::map<std::string, std::string> environment = environment_;
    environment["HSVR_TEST_LOCK_DIR"] = dir_.File("locks");
    if (!server_->Start(server_path_, arguments_, work_, environment, dir_.File("server.txt"))) {
      *error = "the server did not start";
      return false;
    }
    running_ = true;
    if (!WaitFor([&] { return account_.IsLinkConnected(); })) {
      *error = "no account link: " + ReadFile(dir_.File("server.txt"));
      return false;
    }
    // The link turns active in one of the server's next passes: logins get
    // through once the probe account is admitted.
    for (int attempt = 0; attempt < 40; ++attempt) {
      GameClientSimulator probe;
      if (probe.LoginAndList(rows_.address(), rows_.client_port(), kProbeAid, 500).admitted) {
        return true;
      }
    }
    *error = "no login got through: " + ReadFile(dir_.File("server.txt"));
    return false;
  }

  void Stop() {
    if (!running_) return;
    server_->Signal(15);
    server_->Wait(20000);
    running_ = false;
    ExpectNoSanitizerReport(Output());
    WaitFor([&] { return !account_.IsLinkConnected(); });
  }

  // Waits up to `timeout_ms` for the server to end by itself (no signal).
  bool WaitForExit(uint32_t timeout_ms) {
    if (!running_ || !server_->Wait(timeout_ms)) return false;
    running_ = false;
    ExpectNoSanitizerReport(Output());
    return true;
  }

  // Ends the server the way a crash does (SIGKILL): nothing of it runs on.
  void Kill() {
    if (!running_) return;
    server_->Signal(9);
    server_->Wait(20000);
    running_ = false;
    ExpectNoSanitizerReport(Output());
  }

  // The server's main log (logs/ below the working folder), all files joined.
  std::string MainLog() const {
    std::string text;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(work_ + "/logs", ignored)) {
      if (entry.is_regular_file()) text += ReadFile(entry.path().string());
    }
    return text;
  }

  // Polls `done` every 10 ms for up to 30 s.
  template <class Done>
  static bool WaitFor(Done done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      platform::SleepMs(10);
    }
    return false;
  }

  // The server's exit status once Stop() saw it end (see ChildProcess::exit_code).
  int exit_code() const { return server_ != nullptr ? server_->exit_code() : -1; }
  int pid() const { return server_ != nullptr ? server_->pid() : -1; }
  AccountServerSimulator& account() { return account_; }
  const TestServerRows& rows() const { return rows_; }
  const std::string& work() const { return work_; }
  std::string Output() const { return ReadFile(dir_.File("server.txt")); }

 private:
  std::string server_path_;
  std::string dbpwcrypt_;
  std::string source_dir_;
  std::string db_dir_;
  TempDir dir_;
  TestServerRows rows_;
  std::string work_;
  AccountServerSimulator account_;
  std::unique_ptr<platform::ChildProcess> server_;
  // Headless unless a test asks for a view: a developer's DISPLAY shows nothing.
  std::vector<std::string> arguments_{"--view=headless"};
  std::map<std::string, std::string> environment_;
  uint64_t descriptor_limit_ = 0;
  bool running_ = false;
};
