// A server list of its own for one test that runs the real CharacterServer,
// so that tests run beside each other and beside a server started by the run
// command. It claims a loopback address that no other user of this helper
// holds (127.0.0.N, N from 2 to 254; the seeded rows live on 127.0.0.1) and
// adds four rows to the private cluster's global database: an account
// server, a character server answering to it and two zone servers answering
// to the character server, each on ports that were free when picked. A server
// whose myip.ini names address() takes the character row as its own: clients
// on address():client_port(), zone servers on address():zone_port(), its
// account link to address():account_port(). Other users' rows carry other
// addresses and owners, so no server matches them. The destructor deletes the
// rows. Owned by the test's thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Socket.h"
#include "support/TempDir.h"

class TestServerRows {
 public:
  // `source_dir`: the working tree (for scripts/db/cluster.sh); `db_dir`: the
  // cluster's state folder; `output_file`: where psql's output is appended.
  TestServerRows(std::string source_dir, std::string db_dir, std::string output_file)
      : source_dir_(std::move(source_dir)),
        db_dir_(std::move(db_dir)),
        output_file_(std::move(output_file)) {}
  ~TestServerRows() { Remove(); }
  TestServerRows(const TestServerRows&) = delete;
  TestServerRows& operator=(const TestServerRows&) = delete;

  // Claims an address and adds the rows. False with *error set when no
  // address could be claimed or the database refused for another reason.
  // REQUIRES: not created yet.
  bool Create(std::string* error) {
    const unsigned first = std::random_device{}() % kHosts;
    for (unsigned i = 0; i < kHosts; ++i) {
      host_ = 2 + (first + i) % kHosts;
      address_text_ = "127.0.0." + std::to_string(host_);
      address_ = platform::Socket::AddressFromText(address_text_.c_str());
      uint16_t ports[kPorts];
      if (!PickPorts(address_, ports, error)) return false;
      client_port_ = ports[0];
      zone_port_ = ports[1];
      account_port_ = ports[2];
      zone_row_port_ = ports[3];
      second_zone_row_port_ = ports[4];
      const std::string a = "'" + address_text_ + "'";
      const std::string sql =
          Add(account_sid(), 1, a, account_port_, 0, "TestAccount", account_port_) +
          Add(character_sid(), 2, a, client_port_, account_sid(), "TestLobby", zone_port_) +
          Add(zone_sid(), 3, a, zone_row_port_, character_sid(), "TestZone", zone_row_port_) +
          Add(second_zone_sid(), 3, a, second_zone_row_port_, character_sid(), "TestZone2",
              second_zone_row_port_);
      std::string output;
      if (Psql(sql, &output)) {
        created_ = true;
        return true;
      }
      // Rows of this address exist: another test holds it (or a killed run
      // left them behind); try the next one.
      if (output.find("duplicate key") == std::string::npos) {
        *error = "adding the server rows failed: " + output;
        return false;
      }
    }
    *error = "every test address 127.0.0.2 to 127.0.0.254 is held";
    return false;
  }

  // Deletes the rows (also done by the destructor); false when the database refused.
  bool Remove() {
    if (!created_) return true;
    created_ = false;
    std::string output;
    return Psql("DELETE FROM serverinfo WHERE sid IN (" + std::to_string(account_sid()) + ", " +
                    std::to_string(character_sid()) + ", " + std::to_string(zone_sid()) + ", " +
                    std::to_string(second_zone_sid()) + ")",
                &output);
  }

  bool created() const { return created_; }
  // The claimed address in the byte order of platform::Socket.
  uint32_t address() const { return address_; }
  const std::string& address_text() const { return address_text_; }
  // The server's client listener and its zone-server listener.
  uint16_t client_port() const { return client_port_; }
  uint16_t zone_port() const { return zone_port_; }
  // Where the account link connects: the account-server simulator listens here.
  uint16_t account_port() const { return account_port_; }

  int32_t account_sid() const { return kSidBase + 4 * static_cast<int32_t>(host_); }
  int32_t character_sid() const { return account_sid() + 1; }
  int32_t zone_sid() const { return account_sid() + 2; }
  int32_t second_zone_sid() const { return account_sid() + 3; }
  // The zone servers' rows: they listen (and must connect from) address() on these ports.
  uint16_t zone_row_port() const { return zone_row_port_; }
  uint16_t second_zone_row_port() const { return second_zone_row_port_; }

  // Writes the myip.ini that makes a server in `directory` take the character row.
  void WriteMyIp(const std::string& directory) const {
    std::ofstream(directory + "/myip.ini", std::ios::trunc)
        << "[ip]\npublic=" << address_text_ << "\nprivate=" << address_text_ << "\n";
  }

 private:
  static constexpr unsigned kHosts = 253;
  static constexpr int kPorts = 5;
  static constexpr int kLowestPort = 20000;
  static constexpr int kHighestPort = 32767;
  // Far above the seeded and operator-added sids; each address owns four.
  static constexpr int32_t kSidBase = 900000;

  static std::string Add(int32_t sid, int kind, const std::string& address, uint16_t port,
                         int32_t owner, const char* name, uint16_t port2) {
    return "SELECT admin_add_server(" + std::to_string(sid) + ", " + std::to_string(kind) + ", " +
           address + ", " + std::to_string(port) + ", " + std::to_string(owner) + ", '" + name +
           "', " + address + ", " + std::to_string(port2) + ");";
  }

  // Distinct ports free on `address`, held together while picked. They are
  // taken below 32768: a zone server announces its listen port in a signed
  // 16-bit field, so a zone row on a higher port could never authenticate.
  static bool PickPorts(uint32_t address, uint16_t (&ports)[kPorts], std::string* error) {
    platform::SocketHandle sockets[kPorts];
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> range(kLowestPort, kHighestPort);
    int code = 0;
    int picked = 0;
    for (int attempt = 0; attempt < 1000 && picked < kPorts; ++attempt) {
      const auto port = static_cast<uint16_t>(range(random));
      const platform::SocketHandle socket = platform::Socket::Listen(address, port, 1, &code);
      if (socket == platform::kInvalidSocket) continue;
      sockets[picked] = socket;
      ports[picked++] = port;
    }
    for (int i = 0; i < picked; ++i) platform::Socket::Close(sockets[i]);
    if (picked < kPorts) *error = "no free port on a test address, error " + std::to_string(code);
    return picked == kPorts;
  }

  // Runs the statements in one transaction as the server's role; *output gets
  // what psql printed for it.
  bool Psql(const std::string& sql, std::string* output) const {
    const size_t before = ReadOutput().size();
    platform::ChildProcess psql;
    const bool ran = psql.Start("/bin/bash",
                                {source_dir_ + "/scripts/db/cluster.sh", "psql", "global", "-q",
                                 "-v", "ON_ERROR_STOP=1", "-c", sql},
                                "", {{"HSVR_DB_DIR", db_dir_}}, output_file_) &&
                     psql.Wait(30000);
    const std::string all = ReadOutput();
    *output = all.substr(std::min(before, all.size()));
    return ran && psql.exit_code() == 0;
  }
  std::string ReadOutput() const { return ReadFile(output_file_); }

  std::string source_dir_;
  std::string db_dir_;
  std::string output_file_;
  bool created_ = false;
  unsigned host_ = 0;
  uint32_t address_ = 0;
  std::string address_text_;
  uint16_t client_port_ = 0;
  uint16_t zone_port_ = 0;
  uint16_t account_port_ = 0;
  uint16_t zone_row_port_ = 0;
  uint16_t second_zone_row_port_ = 0;
};
