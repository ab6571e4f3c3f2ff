// The client protocol handler in two settings. In process: one handler bound
// to a recording session, the account protocol and the tables, on the
// private database. End to end: the real CharacterServer on a server row of
// the test's own (a loopback address and free ports, see TestServerRows), the
// private database, an account-server simulator where that row's account
// server is and a game client played by the test.
#include "process/CUserProcess.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/CCharacterDB.h"
#include "db/DbLayerFixture.h"
#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ManualClock.h"
#include "framework/platform/Socket.h"
#include "process/CAccountLink.h"
#include "process/CAccountProcess.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserSessionLink.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/config/ServerSettings.h"
#include "sql/DbCall.h"
#include "process/UserProcessFixture.h"
#include "support/RecordingAccountLink.h"
#include "support/TempDir.h"
#include "support/ServerUnderTest.h"
#include "support/TestServerRows.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// ---------------------------------------------------------------------------
// In process.

class UserProcessInProcessTest : public UserProcessFixture {};

TEST_F(UserProcessInProcessTest, WorldUserLimitRefusesWith111AndKeepsThePendingLogin) {
  struct Case {
    int32_t limit;
    uint32_t users;
    bool refused;
  };
  const Case cases[] = {{5, 5, true}, {5, 6, true}, {5, 4, false}, {0, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", users " << c.users);
    CZoneServerList::DestroyInstance();
    ASSERT_TRUE(CZoneServerList::CreateInstance());
    InstanceCZoneServerList()->Add(3, kClientAddress, 7004, 0, 0);
    InstanceCZoneServerList()->UpdateUserCount(3, c.users);
    SetUserLimit(c.limit);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    session_ = RecordingSession();
    link_.sent.clear();

    ASSERT_TRUE(Deliver(EnterPacket(2000001)));
    EXPECT_TRUE(InstanceCUserAuthenticate()->Contains(2000001));
    if (c.refused) {
      EXPECT_EQ(session_.sent, (std::vector<Bytes>{{0x81, 0x84, 0x1E, 0x00}, {0x6C, 0x00, 111}}));
      EXPECT_EQ(session_.deadline, kNow + 5000);
      EXPECT_TRUE(link_.sent.empty());
    } else {
      EXPECT_TRUE(session_.sent.empty());
      ASSERT_EQ(link_.sent.size(), 1u);
      EXPECT_EQ(U16(link_.sent[0], 0), 0x2905);
      EXPECT_EQ(U32(link_.sent[0], 11), c.users);
      EXPECT_EQ(U32(link_.sent[0], 19), kClientAddress);
    }
    InstanceCUserAuthenticate()->Take(2000001);
  }
}

TEST_F(UserProcessInProcessTest, PermissionCheckRefusesUnlistedAddressesOnlyWhileOn) {
  InstanceCPermissionIpList().LoadFromText("10.0.0.7\n");
  struct Case {
    bool check_on;
    bool link_up;
    uint32_t address;
    bool refused;
  };
  const uint32_t listed = 0x0700000A;  // 10.0.0.7
  const Case cases[] = {{true, true, kClientAddress, true},
                        {true, true, listed, false},
                        {false, true, kClientAddress, false},
                        {true, false, kClientAddress, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "check " << c.check_on << ", link " << c.link_up << ", address "
                                    << std::hex << c.address);
    InstanceCPermissionIpList().SetCheckOn(c.check_on);
    SetAccountProtocolUp(c.link_up);
    session_ = RecordingSession();
    user_.Attach(user_.GetConnectionKey() + 1, c.address);
    if (c.refused) {
      EXPECT_EQ(session_.sent, (std::vector<Bytes>{{0, 0, 0, 0}, {0x81, 0x00, 7}}));
      EXPECT_EQ(session_.deadline, kNow);
    } else {
      EXPECT_TRUE(session_.sent.empty());
      EXPECT_EQ(session_.deadline, 0u);
    }
  }
}

// Every route decodes its packet before the command sees it: bytes that are
// not the packet's struct (here a framed length other than its own) close
// the connection and reach no command, before and after the login.
TEST_F(UserProcessInProcessTest, APacketThatIsNotItsStructClosesBeforeAnyCommandRuns) {
  Bytes short_enter = EnterPacket(2000001);
  short_enter.pop_back();
  EXPECT_FALSE(Deliver(short_enter));
  EXPECT_FALSE(InstanceCUserAuthenticate()->Contains(2000001));
  EXPECT_TRUE(link_.sent.empty());

  EnterAndAdmit(2000001);
  session_.sent.clear();
  EXPECT_FALSE(Deliver({0x87, 0x01, 0x41, 0x84, 0x1E}));
  EXPECT_FALSE(Deliver({0xA1, 0x09, 0x00}));
  EXPECT_TRUE(session_.sent.empty());
  EXPECT_TRUE(Deliver({0x87, 0x01, 0x41, 0x84, 0x1E, 0x00}));
  EXPECT_EQ(session_.sent, (std::vector<Bytes>{{0x87, 0x01, 0x41, 0x84, 0x1E, 0x00}}));
  InstanceCUserAuthenticate()->Take(2000001);
}

// Each of the account server's login answers reaches the client as these
// bytes: an admission sends the account id, the slot settings and the page
// count in one send; a refusal the account id, then HEADER_HC_REFUSE_ENTER
// with the code the answer carries at offset 94 (the 82-byte 0x2F1F ends
// before it: code 0).
TEST_F(UserProcessInProcessTest, EveryLoginAnswerReachesTheClientAsTheBytesItCarries) {
  constexpr uint32_t kAid = 2100301;  // no characters
  ServerSettings settings = GetServerSettings();
  settings.normal_user_slots = 6;
  settings.premium_user_slots = 2;
  settings.bill_user_slots = 1;
  SetServerSettings(settings);
  const Bytes prefix{0x4D, 0x0C, 0x20, 0x00};
  Bytes admitted = prefix;
  const Bytes slots_and_pages{0x2D, 0x08, 29, 0, 6, 2, 1, 3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,    0,    0,  0, 0, 0, 0, 0, 0, 0, 0xA0, 0x09, 3, 0, 0, 0};
  admitted.insert(admitted.end(), slots_and_pages.begin(), slots_and_pages.end());
  struct Case {
    uint16_t id;
    std::vector<Bytes> sent;
  };
  const Case cases[] = {
      {0x2906, {admitted}},
      {0x29D0, {admitted}},
      {0x2A3A, {admitted}},
      {0x2AE0, {admitted}},
      {0x29B6, {prefix, {0x6C, 0x00, 9}}},
      {0x29BA, {prefix, {0x6C, 0x00, 9}}},
      {0x2ACA, {prefix, {0x6C, 0x00, 9}}},
      {0x2F1F, {prefix, {0x6C, 0x00, 0}}},
      {0x2907, {prefix, {0x6C, 0x00, 9}}},  // AH_LOGON_ERROR
  };
  AccountServerSimulator::Account account;
  account.name = "alice";
  account.error_code = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    session_ = RecordingSession();
    ASSERT_TRUE(Deliver(EnterPacket(kAid)));
    const Bytes answer = AccountServerSimulator::BuildLogon(c.id, kAid, account);
    EXPECT_TRUE(account_.ProcessPacket(0, answer.data(), c.id, static_cast<int32_t>(answer.size())));
    EXPECT_EQ(session_.sent, c.sent);
    InstanceCUserList()->Remove(kAid);
  }
}

TEST_F(UserProcessInProcessTest, AnswerForAClientThatLeftChangesNothing) {
  ASSERT_TRUE(Deliver(EnterPacket(2000001)));
  user_.Attach(2, kClientAddress);  // the client left; another one uses the handler
  session_ = RecordingSession();
  Admit(2000001);
  EXPECT_TRUE(session_.sent.empty());
  EXPECT_FALSE(user_.IsEntered());
  EXPECT_EQ(user_.GetAID(), 0u);
  EXPECT_EQ(user_.GetCharacterCount(), 0u);
}

TEST_F(UserProcessInProcessTest, ReloadAfterADeletionRenumbersOnlyWhenASlotPassesTheLimit) {
  constexpr uint32_t kAid = 2100001;
  struct Case {
    int32_t producible;
    std::vector<int32_t> slots_after;
  };
  // Characters in slots 0, 2 and 5; the one in slot 2 is deleted.
  const Case cases[] = {{3, {0, 1}}, {6, {0, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "producible " << c.producible);
    Clean(kAid);
    ServerSettings settings = GetServerSettings();
    settings.producible_slots = c.producible;
    SetServerSettings(settings);
    ASSERT_NE(Make(kAid, 0), 0);
    const int32_t deleted = Make(kAid, 2);
    ASSERT_NE(Make(kAid, 5), 0);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    EnterAndAdmit(kAid);
    EXPECT_EQ(PagedSlots(), (std::vector<int32_t>{0, 2, 5}));

    ASSERT_TRUE(InstanceCCharacterDB()->DeleteCharInfo(deleted).ok());
    session_ = RecordingSession();
    ASSERT_TRUE(user_.ReloadCharInfo(2));
    ASSERT_EQ(session_.sent.size(), 1u);
    EXPECT_EQ(session_.sent[0], (Bytes{0xA0, 0x09, 3, 0, 0, 0}));  // the page count again
    // The client asks for the pages anew and sees the database's slots.
    EXPECT_EQ(PagedSlots(), c.slots_after);
    user_.OnDisconnect("", 0);
  }
  Clean(kAid);
}

TEST_F(UserProcessInProcessTest, UpdateCharInfoFromGIDSendsTheReloadedRecord) {
  constexpr uint32_t kAid = 2100002;
  Clean(kAid);
  const int32_t gid = Make(kAid, 1);
  ASSERT_NE(gid, 0);
  EnterAndAdmit(kAid);
  ASSERT_EQ(InstanceCCharacterDB()->UpdateCharName(gid, "Renamed2100002").value(), 1);
  session_ = RecordingSession();
  ASSERT_TRUE(user_.UpdateCharInfoFromGID(gid));
  ASSERT_EQ(session_.sent.size(), 1u);
  const Bytes& update = session_.sent[0];
  ASSERT_EQ(update.size(), 157u);
  EXPECT_EQ(U16(update, 0), 0x08E3);
  EXPECT_EQ(U32(update, 2), static_cast<uint32_t>(gid));
  EXPECT_STREQ(reinterpret_cast<const char*>(update.data() + 2 + 88), "Renamed2100002");

  session_ = RecordingSession();
  EXPECT_FALSE(user_.UpdateCharInfoFromGID(gid + 100000));
  EXPECT_TRUE(session_.sent.empty());
  Clean(kAid);
}

// Regression: an account the account server ordered out was logged out a
// second time (HA_LOGOUT reason 4) when its client's connection ended.
TEST_F(UserProcessInProcessTest, AConnectionEndLogsOutOnlyAnAccountNothingElseEnded) {
  constexpr uint32_t kAid = 2100003;  // 0x00200B23
  const struct {
    const char* what;
    bool ordered_out;
    std::vector<Bytes> logouts;
  } cases[] = {
      {"the client leaves", false, {{0x0C, 0x29, 0, 0, 0, 0, 0x23, 0x0B, 0x20, 0x00, 4}}},
      {"the account server ordered it out first", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    user_.Attach(user_.GetConnectionKey() + 1, kClientAddress);
    EnterAndAdmit(kAid);
    if (c.ordered_out) {
      const Bytes order = {0x0D, 0x29, 0x23, 0x0B, 0x20, 0x00, 6};
      ASSERT_TRUE(account_.ProcessPacket(0, order.data(), 0x290D, static_cast<int32_t>(order.size())));
    }
    link_.sent.clear();
    user_.OnDisconnect(__FILE__, __LINE__);
    EXPECT_EQ(link_.sent, c.logouts);
    EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());
    EXPECT_FALSE(InstanceCUserVerify()->Get(kAid).has_value());
  }
}

// ---------------------------------------------------------------------------
// End to end.

// A game client: blocking reads of exact byte counts with a bound.
class Client {
 public:
  explicit Client(const TestServerRows& server) {
    int error = 0;
    socket_ = platform::Socket::Connect(server.address(), server.client_port(), &error);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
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
    Bytes enter = EnterPacket(aid);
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
    std::string error;
    ASSERT_TRUE(server_.Prepare(&error)) << error;
    AccountServerSimulator::Account admit;
    admit.name = "alice";
    // 2000001 to 2000003 have 3, 2 and 9 seeded characters; 2000004 has none.
    for (uint32_t aid = 2000001; aid <= 2000004; ++aid) simulator_.SetAccount(aid, admit);
  }
  // Starts the server with MAX_USER_SLOT set to `max_user_slot` and waits until
  // a login gets through.
  void StartServer(int max_user_slot = 15) {
    server_.Configure({{"MAX_USER_SLOT", std::to_string(max_user_slot)}});
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  void StopServer() { server_.Stop(); }

  ServerUnderTest server_{HSVR_CHARACTER_SERVER, HSVR_DBPWCRYPT, HSVR_SOURCE_DIR, HSVR_DB_DIR};
  AccountServerSimulator& simulator_ = server_.account();
  const TestServerRows& server_rows_ = server_.rows();
};

TEST_F(CUserProcessTest, AdmittedClientsReceiveSlotsPagesAndTheirCharacters) {
  StartServer();
  struct Case {
    uint32_t aid;
    std::vector<size_t> records_per_page;  // the pages up to the last, end mark included
  };
  // 2000001 has three characters (a full page, then the empty end mark);
  // 2000002 has two (one page, no end mark).
  const Case cases[] = {{2000001, {3, 0}}, {2000002, {2}}};
  for (const Case& c : cases) {
    Client client(server_rows_);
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
        // this server's id in the server list
        EXPECT_EQ(U32(packet.bytes, 15), static_cast<uint32_t>(server_rows_.character_sid()));
      }
    }
    EXPECT_TRUE(found);
    client.Close();
    // Logout on disconnect reaches the account server with reason 4.
    ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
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
  StartServer();
  Client refused(server_rows_);
  refused.Enter(2000009);  // unknown to the account server: AH_LOGON_REFUSE
  EXPECT_EQ(refused.Read(7), (Bytes{0x89, 0x84, 0x1E, 0x00, 0x6C, 0x00, 0x00}));

  Client twice(server_rows_);
  twice.Enter(2000001);
  ASSERT_EQ(twice.Read(4 + 29 + 6).size(), 39u);
  twice.Enter(2000001);
  EXPECT_TRUE(twice.Read(1).empty()) << "a second enter request kept the connection";
}

TEST_F(CUserProcessTest, PageCountFollowsMaxUserSlotAndARequestPastItCloses) {
  struct Case {
    int max_user_slot;
    uint32_t aid;
    // What each request the page count allows brings: a page of n records
    // ("n"), a full page and the empty end mark ("3+end"), or nothing ("-").
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {9, 2000003, {"3", "3", "3+end"}},
      {10, 2000003, {"3", "3", "3+end", "-"}},
      {10, 2000004, {"0", "-", "-", "-"}},
      {0, 2000001, {}},
  };
  int running_slots = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "MAX_USER_SLOT " << c.max_user_slot << ", AID " << c.aid);
    if (c.max_user_slot != running_slots) {
      StopServer();
      StartServer(c.max_user_slot);
      running_slots = c.max_user_slot;
    }
    Client client(server_rows_);
    ASSERT_TRUE(client.ok());
    client.Enter(c.aid);
    const Bytes answer = client.Read(4 + 29 + 6);
    ASSERT_EQ(answer.size(), 39u);
    EXPECT_EQ(U16(answer, 33), 0x09A0);
    EXPECT_EQ(U32(answer, 35), c.answers.size()) << "page count";
    for (const std::string& expected : c.answers) {
      client.Send({0xA1, 0x09});
      if (expected == "-") continue;
      const Bytes page = client.ReadPage();
      ASSERT_GE(page.size(), 4u);
      EXPECT_EQ(U16(page, 0), 0x099D);
      EXPECT_EQ(std::to_string((page.size() - 4) / 155), expected.substr(0, 1));
      if (expected == "3+end") {
        EXPECT_EQ(client.ReadPage(), (Bytes{0x9D, 0x09, 4, 0})) << "end mark";
      }
      if (expected != "3") {
        // The list is complete: the second-password state follows once.
        const Bytes state = client.Read(12);
        ASSERT_EQ(state.size(), 12u);
        EXPECT_EQ(U16(state, 0), 0x08B9);
        EXPECT_EQ(U32(state, 6), c.aid);
      }
    }
    // Requests that brought nothing were still counted: one more closes.
    client.Send({0xA1, 0x09});
    EXPECT_TRUE(client.Read(1).empty()) << "a request past the page count kept the connection";
  }
}

// The bytes a waiting client received until the server closed (at most 30 s),
// and whether it closed.
std::pair<Bytes, bool> ReadUntilServerClose(platform::SocketHandle socket) {
  Bytes received;
  for (int second = 0; second < 30; ++second) {
    uint8_t bytes[64];
    const long n = platform::Socket::Receive(socket, bytes, sizeof bytes, 1000);
    if (n == platform::Socket::kReceiveTimedOut) continue;
    if (n <= 0) return {received, true};
    received.insert(received.end(), bytes, bytes + n);
  }
  return {received, false};
}

// Regression: the enter request cleared the login deadline and nothing took
// its place, so a login that was never answered pinned its session and
// descriptor for ever; then such a login was closed without a word, so the
// client could not tell its player why. It is refused when its answer
// deadline passes (the account id, then HEADER_HC_REFUSE_ENTER 0) and closed
// as refused logins are, also when the account server died meanwhile. An
// answered login is not touched by the deadline.
TEST_F(CUserProcessTest, AClientWhoseLoginIsNeverAnsweredIsRefusedAndClosed) {
  constexpr uint32_t kIgnored = 2000006;
  AccountServerSimulator::Account ignore;
  ignore.answer = AccountServerSimulator::Account::Answer::kIgnore;
  simulator_.SetAccount(kIgnored, ignore);
  StartServer();

  Client admitted(server_rows_);
  admitted.Enter(2000002);
  ASSERT_EQ(admitted.Read(4 + 29 + 6).size(), 39u);

  struct Case {
    const char* what;
    uint32_t aid;
  };
  const Case cases[] = {{"account id 0", 0},
                        {"account id above the accepted range", 299999999},
                        {"login the account server ignores, then dies", kIgnored},
                        {"login sent after the account server died", 2000003}};
  std::vector<platform::SocketHandle> waiting;
  for (const Case& c : cases) {
    if (c.aid == 2000003) simulator_.Stop();
    int error = 0;
    waiting.push_back(
        platform::Socket::Connect(server_rows_.address(), server_rows_.client_port(), &error));
    ASSERT_NE(waiting.back(), platform::kInvalidSocket) << c.what;
    Bytes enter = EnterPacket(c.aid);
    platform::Socket::SendAll(waiting.back(), enter.data(), enter.size());
  }
  for (size_t i = 0; i < waiting.size(); ++i) {
    const auto [received, closed] = ReadUntilServerClose(waiting[i]);
    const uint32_t aid = cases[i].aid;
    const Bytes refusal = {static_cast<uint8_t>(aid), static_cast<uint8_t>(aid >> 8),
                           static_cast<uint8_t>(aid >> 16), static_cast<uint8_t>(aid >> 24),
                           0x6C, 0x00, 0x00};
    EXPECT_EQ(received, refusal) << cases[i].what;
    EXPECT_TRUE(closed) << cases[i].what;
    platform::Socket::Close(waiting[i]);
  }

  // The admitted client outlived the answer deadline: its page still comes.
  admitted.Send({0xA1, 0x09});
  const Bytes page = admitted.ReadPage();
  ASSERT_GE(page.size(), 4u);
  EXPECT_EQ(U16(page, 0), 0x099D);
}

// Regression: an admission that came after its client had left made a user
// record for the dead connection, and the account server never heard that
// the login ended.
TEST_F(CUserProcessTest, AnAdmissionAfterTheClientLeftEndsTheLoginAtTheAccountServer) {
  constexpr uint32_t kLate = 2000007;
  AccountServerSimulator::Account late;
  late.answer = AccountServerSimulator::Account::Answer::kIgnore;
  simulator_.SetAccount(kLate, late);
  StartServer();

  Client client(server_rows_);
  client.Enter(kLate);
  ASSERT_TRUE(ServerUnderTest::WaitFor([&] {
    for (const auto& packet : simulator_.GetReceived()) {
      if (packet.header == 0x2905 && U32(packet.bytes, 2) == kLate) return true;
    }
    return false;
  }));
  client.Close();
  // Past the session's release (3 s after the close is seen), so the answer
  // meets a connection that has ended.
  platform::SleepMs(5000);
  late.answer = AccountServerSimulator::Account::Answer::kAdmit;
  ASSERT_TRUE(simulator_.SendRaw(AccountServerSimulator::BuildLogon(0x2AE0, kLate, late)));

  EXPECT_TRUE(ServerUnderTest::WaitFor([&] {
    for (const auto& packet : simulator_.GetReceived()) {
      if (packet.header == 0x290C && U32(packet.bytes, 6) == kLate && packet.bytes[10] == 4) {
        return true;
      }
    }
    return false;
  })) << "no HA_LOGOUT for the login whose client left";
}

}  // namespace
