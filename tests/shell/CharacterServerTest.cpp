// Runs the real CharacterServer executable in temporary working directories
// against the private database cluster and checks what an operator sees:
// exit codes, message boxes (standard error on the headless back end) and the
// main log. Each test's server finds a server row of the test's own (a
// loopback address and free ports, see TestServerRows) through myip.ini, so
// it binds no port another test or a running server holds.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "support/NotifySocket.h"
#include "support/ServerUnderTest.h"
#include "support/TempDir.h"
#include "support/TestServerRows.h"

namespace {

namespace fs = std::filesystem;

class CharacterServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_rows_.created()) {
      std::string error;
      ASSERT_TRUE(server_rows_.Create(&error)) << error;
    }
    work_ = dir_.File("work");
    lock_dir_ = dir_.File("locks");
    fs::create_directories(lock_dir_);
    platform::ChildProcess install;
    ASSERT_TRUE(install.Start("/bin/bash",
                              {HSVR_SOURCE_DIR "/run-template/install.sh", work_,
                               HSVR_DBPWCRYPT, HSVR_DB_DIR "/password"},
                              "", {}, dir_.File("install.txt")));
    ASSERT_TRUE(install.Wait(30000));
    ASSERT_EQ(install.exit_code(), 0) << ReadFile(dir_.File("install.txt"));
    for (const char* dsn : {"global.dsn", "ipinfo.dsn", "characterlog.dsn", "character.dsn"}) {
      fs::copy_file(std::string(HSVR_DB_DIR "/") + dsn, work_ + "/" + dsn);
    }
    server_rows_.WriteMyIp(work_);
    // Servers of parallel tests must not meet on the admin endpoint's default port.
    std::ofstream(work_ + "/character.config.txt", std::ios::app) << "\nADMIN_LISTEN 0\n";
  }

  // Starts the server in `directory`; its per-machine lock lives in this
  // test's own folder (the test-only override), so tests do not see each
  // other's servers. `tmpdir`, when given, is the server's TMPDIR.
  // `arguments` are the server's command line.
  bool StartServer(platform::ChildProcess& server, const std::string& directory,
                   const std::string& output, const std::string& tmpdir = "",
                   const std::vector<std::string>& arguments = {}) {
    std::map<std::string, std::string> env{{"HSVR_TEST_LOCK_DIR", lock_dir_}};
    if (!tmpdir.empty()) env["TMPDIR"] = tmpdir;
    return server.Start(HSVR_CHARACTER_SERVER, arguments, directory, env, output);
  }

  // The main log below `directory`/logs, or in `directory` itself when
  // `log_folder` is set.
  std::string MainLog(const std::string& directory, bool log_folder = false) {
    std::string text;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(log_folder ? directory : directory + "/logs", error)) {
      if (entry.path().filename().string().rfind("CriticalErrorHSVR", 0) == 0) {
        text += ReadFile(entry.path().string());
      }
    }
    return text;
  }

  // Waits (real time, bounded) until the main log holds `text`.
  bool WaitForLog(const std::string& directory, const std::string& text,
                  bool log_folder = false) {
    for (int waited = 0; waited < 30000; waited += 20) {
      if (MainLog(directory, log_folder).find(text) != std::string::npos) return true;
      platform::SleepMs(20);
    }
    return false;
  }

  void RemoveConfigLine(const std::string& key) {
    const std::string path = work_ + "/character.config.txt";
    std::istringstream lines(ReadFile(path));
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(key, 0) != 0) kept += line + "\n";
    }
    std::ofstream(path, std::ios::trunc) << kept;
  }

  // Runs the server to its end (it must end by itself) and returns its output.
  std::string RunToEnd(int* exit_code) {
    platform::ChildProcess server;
    EXPECT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
    EXPECT_TRUE(server.Wait(60000)) << "the server did not end by itself";
    *exit_code = server.exit_code();
    return ReadFile(dir_.File("server.txt"));
  }

  TempDir dir_;
  TestServerRows server_rows_{HSVR_SOURCE_DIR, HSVR_DB_DIR, dir_.File("server_rows.txt")};
  std::string work_;
  std::string lock_dir_;
};

TEST_F(CharacterServerTest, StartsAndStopsCleanlyOnSigterm) {
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER LOCAL IP : ")) << ReadFile(dir_.File("server.txt"));
  const std::string log = MainLog(work_);
  EXPECT_NE(log.find("start---------- server identity"), std::string::npos);
  EXPECT_NE(log.find("SC14.2.2"), std::string::npos);
  EXPECT_NE(log.find("USERKEEP_BY_CH_PING"), std::string::npos);
  platform::SleepMs(200);  // let the threads start

  ASSERT_TRUE(server.Signal(15));
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exit_code(), 0) << ReadFile(dir_.File("server.txt"));
  EXPECT_TRUE(WaitForLog(work_, "server terminated -------------------"));
}

// Started from another folder, the server reads its configuration from
// --config-dir and writes its logs and dumps where --log-dir and --dump-dir
// say, both named relative to where it was started.
TEST_F(CharacterServerTest, FoldersComeFromTheCommandLine) {
  const std::string elsewhere = dir_.File("elsewhere");
  fs::create_directories(elsewhere);
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, elsewhere, dir_.File("server.txt"), "",
                          {"--config-dir", work_, "--log-dir", "service-logs", "--dump-dir",
                           "../dumps"}));
  ASSERT_TRUE(WaitForLog(elsewhere + "/service-logs", "CHARACTER SERVER LOCAL IP : ", true))
      << ReadFile(dir_.File("server.txt"));
  EXPECT_TRUE(fs::is_directory(elsewhere + "/service-logs/logfiles"));
  EXPECT_TRUE(fs::is_directory(dir_.File("dumps")));
  EXPECT_FALSE(fs::exists(work_ + "/logs"));
  EXPECT_FALSE(fs::exists(elsewhere + "/logs"));
  ASSERT_TRUE(server.Signal(15));
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exit_code(), 0) << ReadFile(dir_.File("server.txt"));
}

// SIGHUP used to end the server at once (exit 129, no log line). Now it
// re-reads the filter files: a good one replaces the one in use, a damaged one
// is named and left, and the server runs on until SIGTERM.
TEST_F(CharacterServerTest, SighupReloadsTheFilterFilesAndNeverStopsTheServer) {
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER LOCAL IP : ")) << ReadFile(dir_.File("server.txt"));
  platform::SleepMs(300);  // into the message loop

  std::ofstream(work_ + "/character.preventName.txt", std::ios::trunc) << "alpha\nbeta\ngamma\n";
  ASSERT_TRUE(server.Signal(1));
  EXPECT_TRUE(WaitForLog(work_, "SIGHUP: character.preventName.txt: 3 words, replaced"))
      << MainLog(work_);

  std::ofstream(work_ + "/character.preventAscii.txt", std::ios::trunc) << "0,1,2\n";
  ASSERT_TRUE(server.Signal(1));
  EXPECT_TRUE(WaitForLog(work_,
                         "SIGHUP: character.preventAscii.txt: is not 256 classes each starting "
                         "with 0, 1 or 2; the one in use stays"))
      << MainLog(work_);
  platform::SleepMs(100);
  EXPECT_FALSE(server.Wait(0)) << "the server ended on SIGHUP";

  ASSERT_TRUE(server.Signal(15));
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exit_code(), 0) << ReadFile(dir_.File("server.txt"));
}

// --check-config names every kind of problem with its file and exits 1; a
// good configuration exits 0. It writes no log and takes no instance lock.
TEST_F(CharacterServerTest, CheckConfigNamesEachProblemAndExitsZeroOnlyWhenGood) {
  const auto append = [&](const std::string& line) {
    std::ofstream(work_ + "/character.config.txt", std::ios::app) << line << "\n";
  };
  // The line an appended key lands on.
  const auto next_line = [&] {
    std::ifstream config(work_ + "/character.config.txt");
    return std::to_string(
        std::count(std::istreambuf_iterator<char>(config), std::istreambuf_iterator<char>(), '\n') +
        1);
  };
  const auto replace = [&](const std::string& key, const std::string& line) {
    RemoveConfigLine(key);
    append(line);
  };
  const auto write = [&](const std::string& file, const std::string& text) {
    std::ofstream(work_ + "/" + file, std::ios::trunc) << text;
  };
  platform::SocketHandle held = platform::kInvalidSocket;
  struct Case {
    const char* name;
    std::function<void()> break_it;
    std::string problem;  // empty: the configuration is good
  };
  const Case cases[] = {
      {"good configuration", [] {}, ""},
      {"unknown key", [&] { append("MAX_USERSLOT 9"); },
       "character.config.txt line " + next_line() + ": unknown key \"MAX_USERSLOT\" (value \"9\")"},
      {"value not a number", [&] { replace("NORMAL_USER_SLOT", "NORMAL_USER_SLOT nine"); },
       "NORMAL_USER_SLOT \"nine\" is not a number (read as 0)"},
      {"no SERVER_TYPE", [&] { RemoveConfigLine("SERVER_TYPE"); },
       "character.config.txt: SERVER_TYPE is missing (it is required)"},
      {"value out of range", [&] { replace("MAX_USER_SLOT", "MAX_USER_SLOT 300"); },
       "character.config.txt: MAX_USER_SLOT 300 is out of range; allowed: 0 to 255"},
      {"password not encoded", [&] { replace("GAME_DBPW", "GAME_DBPW plain-text"); },
       "character.config.txt: GAME_DBPW cannot be decoded"},
      {"character-password key too short",
       [&] { append("CHARACTER_PASSWORD_KEY 0123"); },
       "CHARACTER_PASSWORD_KEY is not 64 hexadecimal digits"},
      {"admin address not an address", [&] { append("ADMIN_LISTEN localhost"); },
       "character.config.txt: ADMIN_LISTEN localhost is neither 0 nor <dotted address>:<port>"},
      {"configuration script broken", [&] { write("CharacterConfig.lua", "SetIndoor(\n"); },
       "CharacterConfig.lua: the script failed"},
      {"start-map script broken", [&] { write("startmap.lua", "this is not lua\n"); },
       "startmap.lua: the script failed"},
      {"forbidden-name file missing", [&] { fs::remove(work_ + "/character.preventName.txt"); },
       "character.preventName.txt: cannot be read"},
      {"byte classes damaged", [&] { write("character.preventAscii.txt", "0,1,2\n"); },
       "character.preventAscii.txt: is not 256 classes each starting with 0, 1 or 2"},
      {"permission list missing", [&] { fs::remove(work_ + "/character.PermissionIpList.txt"); },
       "character.PermissionIpList.txt: cannot be read"},
      {"data source missing", [&] { fs::remove(work_ + "/ipinfo.dsn"); }, "ipinfo.dsn: missing"},
      {"database unreachable",
       [&] {
         std::string text = ReadFile(work_ + "/character.dsn");
         const size_t port = text.find("Port=");
         text.replace(port, text.find('\n', port) - port, "Port=1");
         write("character.dsn", text);
       },
       // The driver's record of several lines is one line of the report.
       "character.dsn: cannot log in: character; connection to server at \"127.0.0.1\", port 1 "
       "failed: Connection refused; Is the server running"},
      {"no row for this address",
       [&] { write("myip.ini", "[ip]\npublic=10.255.255.254\nprivate=10.255.255.254\n"); },
       "the server list has no character server row (type 2) for this machine's address "
       "10.255.255.254"},
      {"client port taken",
       [&] {
         int error = 0;
         held = platform::Socket::Listen(server_rows_.address(), server_rows_.client_port(), 1,
                                         &error);
       },
       ", clients: cannot listen on " + server_rows_.address_text() + ":" +
           std::to_string(server_rows_.client_port()) + ": "},
  };
  for (const Case& c : cases) {
    fs::remove_all(work_);
    SetUp();
    c.break_it();
    platform::ChildProcess check;
    ASSERT_TRUE(StartServer(check, work_, dir_.File("check.txt"), "", {"--check-config"}));
    ASSERT_TRUE(check.Wait(60000)) << c.name;
    if (held != platform::kInvalidSocket) platform::Socket::Close(held);
    held = platform::kInvalidSocket;
    const std::string output = ReadFile(dir_.File("check.txt"));
    if (c.problem.empty()) {
      EXPECT_EQ(check.exit_code(), 0) << c.name << ":\n" << output;
      EXPECT_NE(output.find("configuration OK"), std::string::npos) << c.name << ":\n" << output;
    } else {
      EXPECT_EQ(check.exit_code(), 1) << c.name << ":\n" << output;
      EXPECT_NE(output.find(c.problem), std::string::npos) << c.name << ":\n" << output;
    }
    EXPECT_FALSE(fs::exists(work_ + "/logs")) << c.name;
    EXPECT_TRUE(fs::is_empty(lock_dir_)) << c.name;
  }
}

// A data source without the client-encoding line (an operator's own file)
// still starts the server and passes the check, but both name each such file
// and the line to add; the files that have it are not named.
TEST_F(CharacterServerTest, DataSourcesNotSpeakingUhcAreNamedButStartAndPassTheCheck) {
  const std::string setting = "ConnSettings=SET client_encoding TO 'UHC'\n";
  const std::vector<std::string> lacking = {"global.dsn", "character.dsn"};
  for (const std::string& dsn : lacking) {
    std::string text = ReadFile(work_ + "/" + dsn);
    const size_t at = text.find(setting);
    ASSERT_NE(at, std::string::npos) << dsn << ":\n" << text;
    text.erase(at, setting.size());
    std::ofstream(work_ + "/" + dsn, std::ios::trunc) << text;
  }
  // What is said of `dsn` in `text`: empty when it is not named.
  const auto said_of = [](const std::string& text, const std::string& dsn) {
    const size_t at = text.find(dsn + ": the data source ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  const auto check_lines = [&](const std::string& where, const std::string& text) {
    for (const char* dsn : {"global.dsn", "ipinfo.dsn", "characterlog.dsn", "character.dsn"}) {
      const std::string line = said_of(text, dsn);
      if (std::find(lacking.begin(), lacking.end(), dsn) == lacking.end()) {
        EXPECT_EQ(line, "") << where << ", " << dsn;
        continue;
      }
      EXPECT_NE(line.find(" speaks client encoding "), std::string::npos) << where << ": " << line;
      EXPECT_NE(line.find(", not UHC: names in Hangul fail with a database error; add the line " +
                          setting.substr(0, setting.size() - 1)),
                std::string::npos)
          << where << ": " << line;
    }
  };

  platform::ChildProcess check;
  ASSERT_TRUE(StartServer(check, work_, dir_.File("check.txt"), "", {"--check-config"}));
  ASSERT_TRUE(check.Wait(60000));
  const std::string report = ReadFile(dir_.File("check.txt"));
  EXPECT_EQ(check.exit_code(), 0) << report;
  EXPECT_NE(report.find("configuration OK"), std::string::npos) << report;
  check_lines("--check-config", report);
  EXPECT_NE(report.find("warning: character.dsn: the data source"), std::string::npos) << report;

  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER LOCAL IP : ")) << ReadFile(dir_.File("server.txt"));
  check_lines("main log", MainLog(work_));
  check_lines("standard error", ReadFile(dir_.File("server.txt")));
  ASSERT_TRUE(server.Signal(15));
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exit_code(), 0) << ReadFile(dir_.File("server.txt"));
}

// A crash (SIGSEGV) leaves a dump in the dump folder with the backtrace of
// every thread by function, file and line, one main-log line naming it, and
// the next start says that the previous run crashed and where its dump is.
TEST_F(CharacterServerTest, ACrashLeavesASymbolisedDumpAndTheNextStartNamesIt) {
  if (!fs::exists("/usr/bin/eu-stack")) GTEST_SKIP() << "elfutils' eu-stack is not installed";
  const std::string dumps = dir_.File("dumps");
  const std::vector<std::string> arguments = {"--dump-dir", dumps};
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt"), "", arguments));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER LOCAL IP : ")) << ReadFile(dir_.File("server.txt"));
  platform::SleepMs(500);  // the threads run
  ASSERT_TRUE(server.Signal(11));
  ASSERT_TRUE(server.Wait(60000));
  EXPECT_EQ(server.exit_code(), 128 + 11);

  std::string dump_path;
  for (const auto& entry : fs::directory_iterator(dumps)) {
    if (entry.path().extension() == ".dmp") dump_path = entry.path().string();
  }
  ASSERT_FALSE(dump_path.empty()) << "no dump in " << dumps;
  const std::string dump = ReadFile(dump_path);
  EXPECT_NE(dump.find("crash: SIGSEGV (11)"), std::string::npos) << dump;
  // Every thread: the process-manager thread and the 32 network workers among them.
  size_t threads = 0;
  for (size_t at = dump.find("\nTID "); at != std::string::npos; at = dump.find("\nTID ", at + 1)) {
    ++threads;
  }
  EXPECT_GE(threads, 34u) << dump;
  EXPECT_NE(dump.find("CProcessMgr::Run"), std::string::npos) << dump;
  EXPECT_NE(dump.find("CProcessMgr.cpp:"), std::string::npos) << dump;  // file and line
  EXPECT_NE(MainLog(work_).find("the process crashed; its dump is " + dump_path), std::string::npos)
      << MainLog(work_);

  platform::ChildProcess again;
  ASSERT_TRUE(StartServer(again, work_, dir_.File("again.txt"), "", arguments));
  EXPECT_TRUE(WaitForLog(work_, "the previous run crashed; its dump is " + dump_path))
      << MainLog(work_);
  // The log file is the first run's too: this start is in once it names its row.
  const auto started_twice = [&] {
    const std::string log = MainLog(work_);
    const size_t first = log.find("CHARACTER SERVER Local SID : ");
    return first != std::string::npos &&
           log.find("CHARACTER SERVER Local SID : ", first + 1) != std::string::npos;
  };
  for (int waited = 0; waited < 30000 && !started_twice(); waited += 20) platform::SleepMs(20);
  ASSERT_TRUE(started_twice()) << MainLog(work_);
  platform::SleepMs(300);  // into the message loop
  ASSERT_TRUE(again.Signal(15));
  ASSERT_TRUE(again.Wait(20000));
  EXPECT_EQ(again.exit_code(), 0) << ReadFile(dir_.File("again.txt"));
  // Said once: the record of the crash went with that start.
  EXPECT_FALSE(fs::exists(dumps + "/CharacterServer.last-crash"));
}

TEST_F(CharacterServerTest, SecondInstanceExitsWithCodeOneBeforeTouchingAnyFile) {
  platform::ChildProcess first;
  ASSERT_TRUE(StartServer(first, work_, dir_.File("first.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER LOCAL IP : "));

  const std::string second_dir = dir_.File("second");
  fs::create_directories(second_dir);
  // Regression: with the lock in $TMPDIR, a second server given another
  // temporary folder started beside the first.
  const std::string other_tmp = dir_.File("other-tmp");
  fs::create_directories(other_tmp);
  platform::ChildProcess second;
  ASSERT_TRUE(StartServer(second, second_dir, dir_.File("second.txt"), other_tmp));
  ASSERT_TRUE(second.Wait(20000));
  EXPECT_EQ(second.exit_code(), 1);
  EXPECT_NE(ReadFile(dir_.File("second.txt")).find("[CharacterServer]  CharacterServer already running!!"),
            std::string::npos)
      << ReadFile(dir_.File("second.txt"));
  EXPECT_FALSE(fs::exists(second_dir + "/logs"));

  first.Signal(15);
  ASSERT_TRUE(first.Wait(20000));
  EXPECT_EQ(first.exit_code(), 0);
}

TEST_F(CharacterServerTest, StartupFailuresStopWithTheirBoxes) {
  struct Case {
    const char* name;
    std::function<void()> break_it;
    const char* box;
    const char* absent;
  };
  const Case cases[] = {
      {"no configuration file",
       [&] { fs::remove(work_ + "/character.config.txt"); },
       "[FatalError() - ", "StartUp1"},
      {"database unreachable",
       [&] {
         for (const char* dsn :
              {"global.dsn", "ipinfo.dsn", "characterlog.dsn", "character.dsn"}) {
           std::string text = ReadFile(work_ + "/" + dsn);
           const size_t port = text.find("Port=");
           text.replace(port, text.find('\n', port) - port, "Port=1");
           std::ofstream(work_ + "/" + dsn, std::ios::trunc) << text;
         }
       },
       "[StartUp1] ", "StartUp2"},
      // Regression: the pools' connection strings were joined by hand, so
      // the part of a password before ';' was sent as the password (and the
      // rest read as further keys): this one, the real password followed by
      // ";UID=hsvr", logged in. Sent whole, it is a wrong password.
      {"password holding ';'",
       [&] {
         const std::string real = ReadFile(HSVR_DB_DIR "/password");
         const std::string password = dir_.File("cut_password");
         std::ofstream(password) << real.substr(0, real.find('\n')) << ";UID=hsvr\n";
         platform::ChildProcess install;
         ASSERT_TRUE(install.Start("/bin/bash",
                                   {HSVR_SOURCE_DIR "/run-template/install.sh", work_,
                                    HSVR_DBPWCRYPT, password},
                                   "", {}, dir_.File("install2.txt")));
         ASSERT_TRUE(install.Wait(30000));
         ASSERT_EQ(install.exit_code(), 0) << ReadFile(dir_.File("install2.txt"));
       },
       "[StartUp1] ", "StartUp2"},
      {"no SERVER_TYPE", [&] { RemoveConfigLine("SERVER_TYPE"); },
       "failed! - Read [ SERVER_TYPE ] Field(character.config.txt)", "StartUp2"},
      {"no forbidden-name file", [&] { fs::remove(work_ + "/character.preventName.txt"); },
       "cannot read character.preventName.txt or invalid format", "StartUp2"},
      // Out-of-range values used to pass: 2147483647 slots overflowed the page count.
      {"slot count out of range",
       [&] {
         RemoveConfigLine("MAX_USER_SLOT");
         std::ofstream(work_ + "/character.config.txt", std::ios::app) << "MAX_USER_SLOT 2147483647\n";
       },
       "MAX_USER_SLOT 2147483647 is out of range; allowed: 0 to 255", "CServerMgr"},
      // Without its own row the server used to listen on 0.0.0.0 at ports the
      // kernel chose and log success.
      {"no server row for this machine's address",
       [&] {
         std::ofstream(work_ + "/myip.ini", std::ios::trunc)
             << "[ip]\npublic=10.255.255.254\nprivate=10.255.255.254\n";
       },
       "[StartUp2] the server list has no character server row (type 2) for this machine's "
       "address 10.255.255.254 (myip.ini); its character server rows: SID ",
       "CServerMgr"},
      // A negative delay used to pass: every reserved deletion was due at once.
      {"deletion delay out of range",
       [&] {
         std::ofstream(work_ + "/character.config.txt", std::ios::app)
             << "CHARACTER_DELETE_DELAY_SECOND -1\n";
       },
       "CHARACTER_DELETE_DELAY_SECOND -1 is out of range; allowed: 0 to 31536000", "CServerMgr"},
      // A key given empty used to start with the default key.
      {"character-password key given empty",
       [&] {
         std::ofstream(work_ + "/character.config.txt", std::ios::app) << "CHARACTER_PASSWORD_KEY\n";
       },
       "CHARACTER_PASSWORD_KEY must be 64 hexadecimal digits", "CServerMgr"},
      // A script that loops used to hold the start for ever, deaf to SIGTERM.
      {"start-map script that never ends",
       [&] { std::ofstream(work_ + "/startmap.lua", std::ios::trunc) << "while true do end\n"; },
       "budget", "CServerMgr"},
  };
  for (const Case& c : cases) {
    fs::remove_all(work_);
    SetUp();  // a fresh working directory per case
    c.break_it();
    int exit_code = 0;
    const std::string output = RunToEnd(&exit_code);
    EXPECT_NE(exit_code, 0) << c.name;
    EXPECT_NE(output.find(c.box), std::string::npos) << c.name << ":\n" << output;
    EXPECT_EQ(output.find(c.absent), std::string::npos) << c.name << ":\n" << output;
  }
}

// A misspelt key and a word where a number belongs are named with their line,
// in the main log and on standard error; the start goes on.
TEST_F(CharacterServerTest, ConfigurationMistakesAreNamedAndTheStartGoesOn) {
  RemoveConfigLine("NORMAL_USER_SLOT");
  std::ofstream(work_ + "/character.config.txt", std::ios::app)
      << "NORMAL_USER_SLOT nine\nNORMAL_USERSLOT 9\n";
  const int lines = static_cast<int>(std::count(std::istreambuf_iterator<char>(
      std::ifstream(work_ + "/character.config.txt").rdbuf()), {}, '\n'));
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER Local SID : ")) << ReadFile(dir_.File("server.txt"));
  const std::string not_a_number = "character.config.txt line " + std::to_string(lines - 1) +
                                   ": NORMAL_USER_SLOT \"nine\" is not a number (read as 0)";
  const std::string unknown = "character.config.txt line " + std::to_string(lines) +
                              ": unknown key \"NORMAL_USERSLOT\" (value \"9\")";
  const std::string log = MainLog(work_);
  const std::string output = ReadFile(dir_.File("server.txt"));
  for (const std::string& text : {not_a_number, unknown}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    EXPECT_NE(output.find("CharacterServer: " + text), std::string::npos) << text << "\n" << output;
  }
  EXPECT_NE(log.find("(Normal: 0)"), std::string::npos) << log;
  server.Signal(15);
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exit_code(), 0);
}

// The machine's address (here fixed by myip.ini) finds this server's row of
// the server list: the test's character-server row on the test's address.
TEST_F(CharacterServerTest, LocalSidAndOwnRowComeFromTheServerList) {
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER Local SID : ")) << ReadFile(dir_.File("server.txt"));
  const std::string log = MainLog(work_);
  const std::string own_sid = std::to_string(server_rows_.character_sid());
  EXPECT_NE(log.find("CHARACTER SERVER Local SID : " + own_sid), std::string::npos) << log;
  EXPECT_EQ(log.find("Cannot read local server information"), std::string::npos) << log;
  // The zone server row answering to this server joins the zone server list.
  EXPECT_TRUE(WaitForLog(work_, "Zone Info: " + server_rows_.address_text())) << MainLog(work_);
  server.Signal(15);
  ASSERT_TRUE(server.Wait(20000));
}

// A server list that cannot be read stops the start with its own box first.
TEST_F(CharacterServerTest, UnreadableServerListStopsTheStart) {
  std::string dsn = ReadFile(work_ + "/global.dsn");
  dsn.replace(dsn.find("Database=hsvr_global"), 20, "Database=hsvr_ipinfo");
  std::ofstream(work_ + "/global.dsn", std::ios::trunc) << dsn;
  int exit_code = -1;
  const std::string output = RunToEnd(&exit_code);
  EXPECT_NE(exit_code, 0);
  const size_t list_box = output.find("[serverinfo init fail] ");
  const size_t start_box = output.find("[StartUp2] CServerInfoList::CreateInstance()");
  ASSERT_NE(list_box, std::string::npos) << output;
  ASSERT_NE(start_box, std::string::npos) << output;
  EXPECT_LT(list_box, start_box);
}

TEST_F(CharacterServerTest, MissingClassFileOnlyDisablesTheClassCheck) {
  fs::remove(work_ + "/character.preventAscii.txt");
  platform::ChildProcess server;
  ASSERT_TRUE(StartServer(server, work_, dir_.File("server.txt")));
  ASSERT_TRUE(WaitForLog(work_, "CHARACTER SERVER LOCAL IP : "));
  EXPECT_NE(MainLog(work_).find("FORBIDDEN_NAME disabled"), std::string::npos);
  EXPECT_TRUE(server.IsRunning());
  server.Signal(2);  // Ctrl-C stops it like closing the window
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exit_code(), 0);
}

// A listener that cannot be bound used to stop the start with no reason
// given; the main log now says why.
TEST_F(CharacterServerTest, AClientPortInUseFailsTheStartAndTheLogSaysWhy) {
  int error = 0;
  const platform::SocketHandle holder =
      platform::Socket::Listen(server_rows_.address(), server_rows_.client_port(), 1, &error);
  ASSERT_NE(holder, platform::kInvalidSocket) << error;
  int exit_code = 0;
  const std::string output = RunToEnd(&exit_code);
  platform::Socket::Close(holder);
  EXPECT_EQ(exit_code, 1) << output;
  EXPECT_NE(output.find("CServerMgr::CreateInstance()"), std::string::npos) << output;
  EXPECT_NE(MainLog(work_).find("failed: Address already in use"), std::string::npos)
      << MainLog(work_);
}

// One statement on a database of the private cluster through its psql tool;
// the first line of what it printed.
std::string Psql(const TempDir& dir, const std::string& database, const std::string& sql) {
  return ServerUnderTest::Psql(HSVR_SOURCE_DIR, HSVR_DB_DIR, dir, database, sql);
}

// Regression: a stop while the process-manager thread waited on the database
// (longer than the 3000 ms stop wait) went on to destroy the objects that
// thread was using. The thread is abandoned, the log says so, and the process
// ends without the destruction steps.
// Holds the process-manager thread in a database call: a character of the
// account stands on restricted ground, so admitting the account moves it home
// with an update of its row, which another session keeps locked for 20 s.
// Place() before the server starts, Hold() once it runs.
class ProcessThreadHold {
 public:
  ProcessThreadHold(TempDir& dir, uint32_t aid) : dir_(dir), aid_(aid), aid_text_(std::to_string(aid)) {}
  ~ProcessThreadHold() {
    if (client_ != platform::kInvalidSocket) platform::Socket::Close(client_);
    holder_.Signal(15);
    holder_.Wait(30000);
    Psql(dir_, "character", "DELETE FROM charinfo WHERE aid = " + aid_text_);
  }

  void Place(ServerUnderTest& server) {
    server.account().SetAccount(aid_, AccountServerSimulator::Account{});
    Psql(dir_, "character", "DELETE FROM charinfo WHERE aid = " + aid_text_);
    ASSERT_EQ(Psql(dir_, "character",
                   "SELECT admin_add_character(" + aid_text_ + ", 0, 'jail" + aid_text_ +
                       "', 0, 'jail01', 1, 1) > 0"),
              "t");
  }

  void Hold(ServerUnderTest& server) {
    ASSERT_TRUE(holder_.Start(HSVR_SOURCE_DIR "/scripts/db/cluster.sh",
                              {"psql", "character", "-c",
                               "BEGIN; SELECT 1 FROM charinfo WHERE aid = " + aid_text_ +
                                   " FOR UPDATE; SELECT pg_sleep(20); COMMIT;"},
                              "", {{"HSVR_DB_DIR", HSVR_DB_DIR}}, dir_.File("holder.txt")));
    ASSERT_TRUE(Waiting("wait_event = 'PgSleep' AND query LIKE '%aid = " + aid_text_ +
                        " FOR UPDATE%'"));
    int socket_error = 0;
    client_ = platform::Socket::Connect(server.rows().address(), server.rows().client_port(),
                                        &socket_error);
    ASSERT_NE(client_, platform::kInvalidSocket);
    uint8_t enter[17] = {0x65, 0};
    for (int i = 0; i < 4; ++i) enter[2 + i] = static_cast<uint8_t>(aid_ >> (8 * i));
    platform::Socket::SendAll(client_, enter, sizeof enter);
    ASSERT_TRUE(Waiting("wait_event_type = 'Lock' AND query ILIKE '%updatecharstartmap%'"));
  }

 private:
  bool Waiting(const std::string& condition) {
    return ServerUnderTest::WaitFor([&] {
      return Psql(dir_, "character",
                  "SELECT count(*) FROM pg_stat_activity WHERE " + condition) != "0";
    });
  }

  TempDir& dir_;
  const uint32_t aid_;
  const std::string aid_text_;
  platform::ChildProcess holder_;
  platform::SocketHandle client_ = platform::kInvalidSocket;
};

TEST_F(CharacterServerTest, StopWhileTheProcessThreadWaitsOnTheDatabaseEndsWithoutShutdown) {
  ServerUnderTest server(HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR);
  std::string error;
  ASSERT_TRUE(server.Prepare(&error)) << error;
  ProcessThreadHold hold(dir_, 2100061);
  ASSERT_NO_FATAL_FAILURE(hold.Place(server));
  ASSERT_TRUE(server.Start(&error)) << error;
  ASSERT_NO_FATAL_FAILURE(hold.Hold(server));

  server.Stop();
  EXPECT_EQ(server.exit_code(), 2) << server.Output();
  const std::string log = server.MainLog();
  EXPECT_NE(log.find("thread ProcessMgr did not end"), std::string::npos) << log;
  EXPECT_NE(log.find("process-manager thread did not stop"), std::string::npos) << log;
  EXPECT_EQ(log.find("server terminated"), std::string::npos) << log;
}

// Under a service manager (NOTIFY_SOCKET): READY=1 once the client port
// accepts, WATCHDOG=1 and STATUS= from the process-manager thread's passes,
// none while that thread is held, STOPPING=1 when the stop begins.
TEST_F(CharacterServerTest, TheServiceManagerHearsReadinessWatchdogAndStop) {
  NotifySocket notify(dir_.File("notify.sock"));
  ASSERT_TRUE(notify.bound()) << notify.path();
  ServerUnderTest server(HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR);
  std::string error;
  ASSERT_TRUE(server.Prepare(&error)) << error;
  ProcessThreadHold hold(dir_, 2100062);
  ASSERT_NO_FATAL_FAILURE(hold.Place(server));
  // A 400 ms watchdog: the server sends WATCHDOG=1 every 200 ms.
  server.SetLaunch({"--view=headless"},
                   {{"NOTIFY_SOCKET", notify.path()}, {"WATCHDOG_USEC", "400000"}});

  // The first message is READY=1, and by then the client port accepts.
  std::thread starter([&] { EXPECT_TRUE(server.Start(&error)) << error; });
  std::optional<std::string> first = notify.Receive(30000);
  bool accepted = false;
  if (first) {
    int socket_error = 0;
    const platform::SocketHandle probe = platform::Socket::Connect(
        server.rows().address(), server.rows().client_port(), &socket_error);
    accepted = probe != platform::kInvalidSocket;
    if (accepted) platform::Socket::Close(probe);
  }
  starter.join();
  ASSERT_TRUE(first.has_value()) << "nothing was sent";
  EXPECT_EQ(*first, "READY=1\n");
  EXPECT_TRUE(accepted);

  // While the loop runs: watchdog and status from each due pass (those
  // queued while the start waited for a login are passed over).
  while (notify.Receive(0)) {
  }
  int watchdogs = 0;
  std::string last_status;
  for (int i = 0; i < 10; ++i) {
    const std::optional<std::string> message = notify.Receive(2000);
    ASSERT_TRUE(message.has_value()) << "no message while the loop runs";
    if (message->rfind("WATCHDOG=1\n", 0) == 0) ++watchdogs;
    const size_t status = message->find("STATUS=");
    if (status != std::string::npos) last_status = message->substr(status);
  }
  EXPECT_EQ(watchdogs, 10);
  EXPECT_NE(last_status.find("users "), std::string::npos) << last_status;
  EXPECT_NE(last_status.find("account link up"), std::string::npos) << last_status;

  // Held in a database call, the thread sends nothing.
  ASSERT_NO_FATAL_FAILURE(hold.Hold(server));
  while (notify.Receive(0)) {
  }
  EXPECT_EQ(notify.Receive(1500), std::nullopt) << "a held process-manager thread was heard";

  // Released (the holder ends), it is heard again; the stop is announced.
  Psql(dir_, "character", "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE query LIKE "
                          "'%pg_sleep(20)%' AND pid <> pg_backend_pid()");
  EXPECT_TRUE(notify.Receive(5000).has_value()) << "not heard after the release";
  server.Stop();
  bool stopping = false;
  while (std::optional<std::string> message = notify.Receive(500)) {
    stopping = stopping || *message == "STOPPING=1\n";
  }
  EXPECT_TRUE(stopping);
  EXPECT_EQ(server.exit_code(), 0) << server.Output();
}

}  // namespace
