// Entering and the character list end to end: the real CharacterServer on
// the seeded server row (clients on 127.0.0.1:7002), the private database,
// an account-server simulator on the seeded account-server address
// (127.0.0.1:7001) and a game client played by the test.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "support/TempDir.h"
#include "tools/peersim/AccountServerSimulator.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint16_t kClientPort = 7002;
constexpr uint16_t kAccountPort = 7001;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A game client: blocking reads of exact byte counts with a bound.
class Client {
 public:
  Client() {
    int error = 0;
    socket_ = platform::Socket::Connect(kLoopback, kClientPort, &error);
  }
  ~Client() { platform::Socket::Close(socket_); }
  bool ok() const { return socket_ != platform::kInvalidSocket; }
  void Send(const Bytes& bytes) { platform::Socket::SendAll(socket_, bytes.data(), bytes.size()); }
  // Exactly `count` bytes, or fewer when the connection ended or nothing came for 10 s.
  Bytes Read(size_t count) {
    Bytes bytes(count);
    size_t got = 0;
    while (got < count) {
      const long n = platform::Socket::Receive(socket_, bytes.data() + got, count - got, 10000);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  // A CHARLIST_PAGE: its header and length, then the records.
  Bytes ReadPage() {
    Bytes head = Read(4);
    if (head.size() < 4) return head;
    Bytes rest = Read(U16(head, 2) - 4u);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  }
  void Enter(uint32_t aid, uint8_t flag = 0) {
    Bytes enter(17, 0);
    enter[0] = 0x65;
    for (int i = 0; i < 4; ++i) enter[2 + i] = static_cast<uint8_t>(aid >> (8 * i));
    enter[6] = 0x39;  // authentication code
    enter[16] = flag;
    Send(enter);
  }
  void Close() {
    platform::Socket::Close(socket_);
    socket_ = platform::kInvalidSocket;
  }

 private:
  platform::SocketHandle socket_;
};

class CUserProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountServerSimulator::Account admit;
    admit.name = "alice";
    simulator_.SetAccount(2000001, admit);
    simulator_.SetAccount(2000002, admit);
    ASSERT_TRUE(simulator_.Start(kLoopback, kAccountPort)) << "port 7001 is taken";
    work_ = dir_.File("work");
    platform::ChildProcess install;
    ASSERT_TRUE(install.Start("/bin/bash",
                              {HSVR_SOURCE_DIR "/run-template/install.sh", work_, HSVR_DBPWCRYPT,
                               HSVR_DB_DIR "/password"},
                              "", {}, dir_.File("install.txt")));
    ASSERT_TRUE(install.Wait(30000));
    for (const char* dsn : {"global.dsn", "ipinfo.dsn", "characterlog.dsn", "character.dsn"}) {
      fs::copy_file(std::string(HSVR_DB_DIR "/") + dsn, work_ + "/" + dsn);
    }
    std::ofstream(work_ + "/myip.ini") << "[ip]\npublic=127.0.0.1\nprivate=127.0.0.1\n";
    fs::create_directories(dir_.File("locks"));
    ASSERT_TRUE(server_.Start(HSVR_CHARACTER_SERVER, {}, work_, {{"TMPDIR", dir_.File("locks")}},
                              dir_.File("server.txt")));
    ASSERT_TRUE(WaitFor([&] { return simulator_.IsLinkConnected(); }))
        << ReadFile(dir_.File("server.txt"));
    platform::SleepMs(300);  // the link turns active in the server's next pass
  }
  void TearDown() override {
    server_.Signal(15);
    server_.Wait(20000);
    simulator_.Stop();
  }
  template <class Done>
  static bool WaitFor(Done done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      platform::SleepMs(10);
    }
    return false;
  }

  TempDir dir_;
  std::string work_;
  AccountServerSimulator simulator_;
  platform::ChildProcess server_;
};

TEST_F(CUserProcessTest, AdmittedClientsReceiveSlotsPagesAndTheirCharacters) {
  struct Case {
    uint32_t aid;
    std::vector<size_t> records_per_page;  // the pages up to the last, end mark included
  };
  // 2000001 has three characters (a full page, then the empty end mark);
  // 2000002 has two (one page, no end mark).
  const Case cases[] = {{2000001, {3, 0}}, {2000002, {2}}};
  for (const Case& c : cases) {
    Client client;
    ASSERT_TRUE(client.ok());
    client.Enter(c.aid, 5);
    const Bytes prefix = client.Read(4);
    ASSERT_EQ(prefix.size(), 4u);
    EXPECT_EQ(U32(prefix, 0), c.aid);
    const Bytes slots = client.Read(29);
    ASSERT_EQ(slots.size(), 29u);
    EXPECT_EQ(U16(slots, 0), 0x082D);
    const Bytes pages = client.Read(6);
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(U16(pages, 0), 0x09A0);
    EXPECT_EQ(U32(pages, 2), 5u);  // MAX_USER_SLOT 15
    client.Send({0xA1, 0x09});
    std::vector<size_t> seen;
    for (size_t i = 0; i < c.records_per_page.size(); ++i) {
      const Bytes page = client.ReadPage();
      ASSERT_GE(page.size(), 4u);
      EXPECT_EQ(U16(page, 0), 0x099D);
      seen.push_back((page.size() - 4) / 155);
    }
    EXPECT_EQ(seen, c.records_per_page);

    // The login reached the account server with the flag byte as 1.
    const auto received = simulator_.GetReceived();
    bool found = false;
    for (const auto& packet : received) {
      if (packet.header == 0x2905 && U32(packet.bytes, 2) == c.aid) {
        found = true;
        EXPECT_EQ(packet.bytes[10], 1);
        EXPECT_EQ(U32(packet.bytes, 15), 2u);  // this server's id in the seeded list
      }
    }
    EXPECT_TRUE(found);
    client.Close();
    // Logout on disconnect reaches the account server with reason 4.
    ASSERT_TRUE(WaitFor([&] {
      for (const auto& packet : simulator_.GetReceived()) {
        if (packet.header == 0x290C && U32(packet.bytes, 6) == c.aid && packet.bytes[10] == 4) {
          return true;
        }
      }
      return false;
    }));
  }
}

TEST_F(CUserProcessTest, RefusedAccountAndSecondEnterAreClosed) {
  Client refused;
  refused.Enter(2000009);  // unknown to the account server: AH_LOGON_REFUSE
  EXPECT_EQ(refused.Read(7), (Bytes{0x89, 0x84, 0x1E, 0x00, 0x6C, 0x00, 0x00}));

  Client twice;
  twice.Enter(2000001);
  ASSERT_EQ(twice.Read(4 + 29 + 6).size(), 39u);
  twice.Enter(2000001);
  EXPECT_TRUE(twice.Read(1).empty()) << "a second enter request kept the connection";
}

}  // namespace
