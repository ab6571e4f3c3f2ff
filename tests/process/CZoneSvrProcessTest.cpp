// The zone protocol handler in process: two handlers bound to recording zone
// sessions, the zone server list, the account tables, a recording account
// link and a broadcaster that delivers to the authenticated sessions, as the
// zone listening server does.
#include "process/CZoneSvrProcess.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "db/CSecondPasswdMgr.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/ManualClock.h"
#include "process/CUserList.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "process/CZoneSessionLink.h"
#include "process/ZoneBroadcast.h"
#include "protocol/AccountPackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "support/EncodedBytes.h"
#include "support/RecordingAccountLink.h"
#include "support/RecordingLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Ip(const char* text) { return NIPAddr(text).GetAddress(); }
// The id is the first two bytes, low byte first: 0x13 0x29 gives 0x2913. There is no length check,
// so the packet must hold at least two bytes.
uint16_t IdOf(const Bytes& packet) { return static_cast<uint16_t>(packet[0] | (packet[1] << 8)); }

// A zone session: records what it is sent and whether it was asked to close.
class RecordingZoneSession : public CZoneSessionLink {
 public:
  // Copies the bytes, so the caller's buffer may go away after the call. It reports success every
  // time; no test here exercises a failing raw send.
  bool Send(const void* bytes, int32_t length) override {
    const auto* first = static_cast<const uint8_t*>(bytes);
    sent.emplace_back(first, first + length);
    return true;
  }
  // Encodes and then goes through the raw overload, so both ways of sending end up in the same
  // record, in the order of the calls. An empty encoding records nothing and returns false.
  bool Send(const NPacketEncoder& packet) override {
    const Bytes bytes = EncodedBytes(packet);
    return !bytes.empty() && Send(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // Only counts the request. Nothing closes by itself here, so a test that wants the close has to
  // call OnSessionClosed() on the handler.
  void AddDisconnectReqCnt(const char*, int32_t) override { ++close_requests; }
  void SetAuthenticated(int32_t zsid) override { authenticated_zsid = zsid; }
  bool IsAuthenticated() const override { return authenticated_zsid.has_value(); }
  // 0 stands for "none" here, which is why the optional, and not this value, decides whether the
  // session is authenticated.
  int32_t GetAuthenticatedZSID() const override { return authenticated_zsid.value_or(0); }
  // Dropping the ZSID makes the old link count as unauthenticated from now on, for its own handler
  // as well as for the broadcaster. One call raises both counters, so a single take-over shows as
  // superseded 1 and close_requests 1.
  void Supersede() override {
    authenticated_zsid.reset();
    ++superseded;
    ++close_requests;
  }

  // The packets of type P it was sent, decoded.
  template <class P>
  std::vector<P> Received() const {
    // Tries each recorded packet as a P and skips those that do not decode, so the result keeps
    // the order of sending but not the position among other packets. Where that position matters,
    // the tests look at sent directly.
    std::vector<P> found;
    for (const Bytes& packet : sent) {
      P decoded;
      if (protocol::DecodePacket(packet.data(), packet.size(), decoded)) found.push_back(decoded);
    }
    return found;
  }

  // Grows over the whole test. Tests clear it before a step whose packets they want to count
  // exactly.
  std::vector<Bytes> sent;
  int close_requests = 0;
  int superseded = 0;
  std::optional<int32_t> authenticated_zsid;
};

// One zone server's connection: its session and its handler.
struct Zone {
  // Declared before the handler, which keeps a pointer to it: the session is built first and
  // destroyed last. For the same reason a Zone must stay where it was built; a copy's handler
  // would still point to the session of the original.
  RecordingZoneSession session;
  CZoneSvrProcess process;

  // The address here is the real one of the connection. Authenticate() passes the announced one
  // separately, so a test can let the two differ.
  Zone(uint32_t peer_address) {
    process.SetSession(&session);
    process.Attach(0, peer_address);
  }
  // Takes the packet through its encoded bytes, with the id read back from them, so the handler
  // decodes it as it would one from the network. False means the handler refuses the packet and
  // the connection is to be closed; a packet that is merely ignored gives true.
  template <class P>
  bool Handle(const P& packet) {
    const Bytes bytes = protocol::EncodePacket(packet);
    return process.ProcessPacket(0, bytes.data(), IdOf(bytes), static_cast<int32_t>(bytes.size()));
  }
  bool Authenticate(uint32_t address, int16_t port, int32_t zsid) {
    protocol::ZH_AUTH auth;
    auth.address = address;
    auth.listen_port = port;
    auth.zsid = zsid;
    return Handle(auth);
  }
};

// Both handlers are members and so exist before SetUp() creates the tables; binding them needs
// only a session and a peer address. The tables are created for each test and destroyed after it,
// so no connection, account or count carries over to the next one.
class CZoneSvrProcessTest : public ::testing::Test {
 protected:
  // ListAccount() writes these three into the account's record. An arrival has to name the same
  // account, character and code to be accepted.
  static constexpr uint32_t kAid = 2000001;
  static constexpr int32_t kGid = 150001;
  static constexpr uint32_t kCode = 0x39;

  void SetUp() override {
    ASSERT_TRUE(CZoneServerList::CreateInstance());
    ASSERT_TRUE(CUserList::CreateInstance());
    ASSERT_TRUE(CUserVerify::CreateInstance());
    // Zone 3 on 10.0.0.3:5000 (second address 10.0.1.3:5001), zone 4 on
    // 10.0.0.4:5000, and three more known zone servers that never connect.
    zones().Add(3, Ip("10.0.0.3"), 5000, Ip("10.0.1.3"), 5001);
    // Zone 4 has no second address. With the three entries added next the list holds five, few
    // enough for the fullness margin to stay at its minimum of 20, which the steps of the fullness
    // test count on.
    zones().Add(4, Ip("10.0.0.4"), 5000, 0, 0);
    for (int32_t zsid = 5; zsid <= 7; ++zsid) zones().Add(zsid, Ip("10.0.0.9"), 5000 + zsid, 0, 0);
    SetAccountLink(&account_);
    // The game database as a table of characters by GID.
    CZoneSvrProcess::SetCharacterSource([this](uint32_t aid, int32_t gid) -> std::optional<CHARINFO> {
      // Gives the character only if its AID is the one asked for. A character that now belongs to
      // another account therefore looks the same to the handler as a deleted one.
      const auto found = stored_.find(gid);
      if (found == stored_.end() || static_cast<uint32_t>(found->second.AID) != aid) return std::nullopt;
      return found->second;
    });
    // Reaches a_ and b_ only. A Zone that a test builds for itself gets the direct answers of its
    // handler but no broadcasts, so what the others were told has to be checked on a_ or b_.
    SetZoneBroadcaster([this](const void* bytes, int32_t length) {
      for (Zone* zone : {&a_, &b_}) {
        if (zone->session.IsAuthenticated()) zone->session.Send(bytes, length);
      }
    });
  }
  void TearDown() override {
    // The character source and the broadcaster capture this fixture, so they are taken out before
    // it is destroyed; otherwise a later call would reach into a dead object.
    CZoneSvrProcess::SetCharacterSource(nullptr);
    // Only one test creates this manager. Destroying it here also covers that test when a failed
    // ASSERT leaves it early.
    CSecondPasswdMgr::DestroyInstance();
    SetZoneBroadcaster(nullptr);
    SetAccountLink(nullptr);
    CUserVerify::DestroyInstance();
    CUserList::DestroyInstance();
    CZoneServerList::DestroyInstance();
  }

  // The account's record, its character handed to zone `zsid`.
  void ListAccount(int32_t zsid) {
    // The record and the stored character have to agree on GID and AID, or no arrival would be
    // accepted. Calling this again lists the account anew and puts the character back to slot 2,
    // which the loops use to start each case from the same state.
    UserRecord record;
    record.aid = kAid;
    record.gid = kGid;
    record.slot = 2;
    record.auth_code = kCode;
    record.zone_server_id = zsid;
    // 23 characters and the terminating zero make 24 bytes, and strcpy checks no bounds, so a
    // longer text here could overrun the field.
    std::strcpy(record.account_name, "an account name of 24 c");
    InstanceCUserList()->Put(kAid, record);
    // Zeroed, so deleteReserveTime is 0 and the character is not reserved for deletion; one
    // arrival case sets it to 1.
    CHARINFO character{};
    character.GID = kGid;
    character.AID = static_cast<int32_t>(kAid);
    character.slot = 2;
    stored_[kGid] = character;
  }
  // The account packets of type P the account server was sent.
  template <class P>
  std::vector<P> ToAccount() const {
    // Works as Received() does, on what the account link recorded: packets of other types are
    // skipped and the order is kept.
    std::vector<P> found;
    for (const Bytes& packet : account_.sent) {
      P decoded;
      if (protocol::DecodePacket(packet.data(), packet.size(), decoded)) found.push_back(decoded);
    }
    return found;
  }

  CZoneServerList& zones() { return *InstanceCZoneServerList(); }

  RecordingAccountLink account_;
  std::map<int32_t, CHARINFO> stored_;
  // These are the first addresses of zones 3 and 4 in the list, so a_ can authenticate as 3 and b_
  // as 4, each on port 5000.
  Zone a_{Ip("10.0.0.3")};
  Zone b_{Ip("10.0.0.4")};
};

using protocol::HZ_ZONE_STATE;

HZ_ZONE_STATE State(int32_t zsid, uint8_t connected, uint8_t full) {
  HZ_ZONE_STATE state;
  state.zsid = zsid;
  state.connected = connected;
  state.full = full;
  return state;
}

TEST_F(CZoneSvrProcessTest, AuthenticatedZoneServersLearnOfEachOther) {
  // No other zone is connected yet, so the only state A gets is its own, and HZ_AUTH_OK comes
  // after it as the last packet.
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  EXPECT_EQ(a_.session.authenticated_zsid, 3);
  EXPECT_EQ(a_.session.Received<HZ_ZONE_STATE>(), (std::vector{State(3, 1, 0)}));
  EXPECT_EQ(IdOf(a_.session.sent.back()), protocol::HZ_AUTH_OK::kId);
  EXPECT_EQ(zones().GetState(3), CZoneServerList::kStateAvailable);

  // B hears of itself, then of A (with A's fullness), before its HZ_AUTH_OK;
  // A hears of B.
  ASSERT_TRUE(b_.Authenticate(Ip("10.0.0.4"), 5000, 4));
  ASSERT_EQ(b_.session.sent.size(), 3u);
  EXPECT_EQ(b_.session.Received<HZ_ZONE_STATE>(), (std::vector{State(4, 1, 0), State(3, 1, 0)}));
  EXPECT_EQ(IdOf(b_.session.sent[2]), protocol::HZ_AUTH_OK::kId);
  EXPECT_EQ(a_.session.Received<HZ_ZONE_STATE>().back(), State(4, 1, 0));

  // A closes: B is told, the entry is no longer connected.
  a_.process.OnSessionClosed();
  EXPECT_EQ(b_.session.Received<HZ_ZONE_STATE>().back(), State(3, 0, 0));
  EXPECT_EQ(zones().GetState(3), CZoneServerList::kStateDisconnected);
}

TEST_F(CZoneSvrProcessTest, AuthenticationIsRefusedUnlessAddressPortAndIdAgree) {
  const struct {
    const char* peer;          // the connection's real address
    const char* announced;     // the address in the packet
    int16_t port;
    int32_t zsid;
  } refused[] = {
      {"10.0.0.3", "10.0.0.3", 5000, 4},        // the entry is zone 3, not 4
      {"10.0.0.66", "10.0.0.3", 5000, 3},       // real address not registered for that port
      {"10.0.0.3", "10.0.0.3", 5001, 3},        // 10.0.0.3 is registered for 5000 only
      {"10.0.0.3", "10.0.0.3", -32768, 0},      // negative port: no entry
      {"10.0.0.3", "10.0.0.4", 5000, 4},        // zone 3's host claiming zone 4 with zone 4's address
      {"10.0.1.3", "10.0.0.4", 5000, 4},        // zone 3's second address claiming zone 4
      {"10.0.0.3", "0.0.0.0", 5000, 0},         // ZSID 0 (the lookup's "none") is never a zone
      {"0.0.0.0", "0.0.0.0", 0, 0},
  };
  // Each case gets a new connection, so no refusal can be the result of an earlier attempt. A
  // refusal sends nothing, not even an error packet, and leaves the session unauthenticated.
  for (const auto& c : refused) {
    Zone zone(Ip(c.peer));
    EXPECT_FALSE(zone.Authenticate(Ip(c.announced), c.port, c.zsid)) << c.peer << " " << c.zsid;
    EXPECT_FALSE(zone.session.IsAuthenticated());
    EXPECT_TRUE(zone.session.sent.empty());
  }
  // The refused attempts must not have taken hold of an entry either: one that marked zone 4
  // connected before checking the real address would show here.
  EXPECT_EQ(zones().GetState(3), CZoneServerList::kStateDisconnected);
  EXPECT_EQ(zones().GetState(4), CZoneServerList::kStateDisconnected);

  // The second address counts as the zone server's own.
  Zone second(Ip("10.0.1.3"));
  EXPECT_TRUE(second.Authenticate(Ip("10.0.1.3"), 5001, 3));
}

TEST_F(CZoneSvrProcessTest, ANewConnectionOfAZoneServerTakesItOverAndOnlyTheHolderMarksItDown) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  ASSERT_TRUE(b_.Authenticate(Ip("10.0.0.4"), 5000, 4));

  // Zone 3 restarts while its old link still looks open.
  Zone restarted(Ip("10.0.0.3"));
  // The entry passes to the new session, and the session that held it until now is superseded. It
  // loses its authentication and is asked to close.
  ASSERT_TRUE(restarted.Authenticate(Ip("10.0.0.3"), 5000, 3));
  EXPECT_EQ(a_.session.superseded, 1);
  EXPECT_EQ(a_.session.close_requests, 1);
  EXPECT_FALSE(a_.session.IsAuthenticated());
  EXPECT_EQ(restarted.session.superseded, 0);

  // The old link's reports change nothing, and its close leaves zone 3 up.
  protocol::ZH_USER_COUNT report;
  report.user_count = 55;
  // True, as for any report before authentication: the old link is ignored, not refused. Its 55
  // users must not reach the entry that the new connection now holds.
  EXPECT_TRUE(a_.Handle(report));
  EXPECT_EQ(zones().GetEntry(3)->user_count, 0u);
  b_.session.sent.clear();
  // The old session no longer holds zone 3, so its close releases nothing. B's record was cleared
  // just before, so a wrong "zone 3 is down" would be the only packet in it.
  a_.process.OnSessionClosed();
  EXPECT_EQ(zones().GetState(3), CZoneServerList::kStateAvailable);
  EXPECT_TRUE(b_.session.sent.empty());

  // The holder's close marks it down and tells the others.
  restarted.process.OnSessionClosed();
  EXPECT_EQ(zones().GetState(3), CZoneServerList::kStateDisconnected);
  EXPECT_EQ(b_.session.Received<HZ_ZONE_STATE>(), (std::vector{State(3, 0, 0)}));
}

TEST_F(CZoneSvrProcessTest, AConnectionAuthenticatesAsOneZoneOnly) {
  // 10.0.0.9 hosts zones 5, 6 and 7 on ports 5005 to 5007.
  Zone host(Ip("10.0.0.9"));
  ASSERT_TRUE(host.Authenticate(Ip("10.0.0.9"), 5005, 5));
  EXPECT_TRUE(host.Authenticate(Ip("10.0.0.9"), 5005, 5)) << "the same zone again is answered again";
  EXPECT_EQ(host.session.superseded, 0);
  // Address, port 5006 and ZSID 6 agree with the list, so a new connection could authenticate with
  // them. The refusal comes only from this connection already being zone 5.
  EXPECT_FALSE(host.Authenticate(Ip("10.0.0.9"), 5006, 6));
  EXPECT_EQ(zones().GetState(6), CZoneServerList::kStateDisconnected);
  // Its close (the refusal closes it) marks down the zone it held.
  host.process.OnSessionClosed();
  EXPECT_EQ(zones().GetState(5), CZoneServerList::kStateDisconnected);
}

TEST_F(CZoneSvrProcessTest, BeforeAuthenticationOnlyTheKeepAliveIsAnswered) {
  ListAccount(3);
  protocol::ZH_USER_COUNT_LIMIT report;
  report.user_limit = 10;
  // Would show as 500 in TotalUsers() if the report were taken, and is far above the limit of 10.
  // Every handler call in this block still returns true: the packets are dropped without closing
  // the connection.
  report.user_count = 500;
  protocol::ZH_USER_LOGOUT logout;
  logout.aid = kAid;
  protocol::ZH_AccountNotice_297E notice;
  EXPECT_TRUE(a_.Handle(report));
  EXPECT_TRUE(a_.Handle(logout));
  EXPECT_TRUE(a_.Handle(notice));
  EXPECT_TRUE(a_.Handle(protocol::HZ_LOGOUT_ACK{}));  // not a zone server's packet: still ignored
  EXPECT_EQ(zones().TotalUsers(), 0u);
  EXPECT_TRUE(InstanceCUserList()->Get(kAid).has_value());
  EXPECT_TRUE(account_.sent.empty());
  EXPECT_TRUE(a_.session.sent.empty());

  EXPECT_TRUE(a_.Handle(protocol::ZH_LivePing_2A91{}));
  ASSERT_EQ(a_.session.sent.size(), 1u);
  EXPECT_EQ(IdOf(a_.session.sent[0]), protocol::HZ_LivePingAck_2A92::kId);

  // Once authenticated, a packet the zone protocol does not serve closes.
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  // The same packet that was ignored above is refused now, so the answer depends on the session's
  // state and not only on the id.
  EXPECT_FALSE(a_.Handle(protocol::HZ_LOGOUT_ACK{}));
}

TEST_F(CZoneSvrProcessTest, FullnessChangesReachEveryZoneServer) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  ASSERT_TRUE(b_.Authenticate(Ip("10.0.0.4"), 5000, 4));
  b_.session.sent.clear();
  // Five known zone servers: the margin is 20.
  const struct {
    uint32_t count;
    bool told;
    uint8_t full;
  } steps[] = {{980, false, 0}, {981, true, 1}, {990, false, 1}, {980, true, 0}};
  // Sets the limit before the steps. With a margin of 20 the highest open count is 1000 - 20 =
  // 980, so 981 is the first full one. At 990 the zone is still full and nobody is told again;
  // back at 980 it opens and B hears of it.
  protocol::ZH_USER_COUNT_LIMIT first;
  first.user_limit = 1000;
  first.user_count = 0;
  ASSERT_TRUE(a_.Handle(first));
  for (const auto& step : steps) {
    const size_t before = b_.session.sent.size();
    protocol::ZH_USER_COUNT report;
    report.user_count = step.count;
    ASSERT_TRUE(a_.Handle(report));
    // Only a change of fullness is broadcast, not each new count, so B gets one packet or none per
    // step.
    EXPECT_EQ(b_.session.sent.size(), before + (step.told ? 1 : 0)) << step.count;
    EXPECT_EQ(zones().GetEntry(3)->full, step.full) << step.count;
    if (step.told) {
      EXPECT_EQ(b_.session.Received<HZ_ZONE_STATE>().back(), State(3, 1, step.full));
    }
  }
  EXPECT_EQ(zones().TotalUsers(), 980u);
}

TEST_F(CZoneSvrProcessTest, LeaveKindsAndLogout) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  const struct {
    uint8_t kind;
    bool listed_after;
    bool account_told;
  } kinds[] = {{1, true, false}, {0, false, true}, {2, false, false}};
  for (const auto& c : kinds) {
    ListAccount(3);
    // Without a keep entry the check below could not tell whether the leave removed it. Kind 1
    // leaves both the record and the keep entry, kinds 0 and 2 remove both, and only kind 0 is
    // reported to the account server.
    InstanceCUserVerify()->Set(kAid, 1000);
    account_.sent.clear();
    protocol::ZH_USER_LEAVE_COUNT leave;
    leave.aid = kAid;
    leave.kind = c.kind;
    leave.user_count = 7;
    ASSERT_TRUE(a_.Handle(leave));
    EXPECT_EQ(InstanceCUserList()->Get(kAid).has_value(), c.listed_after) << int{c.kind};
    EXPECT_EQ(InstanceCUserVerify()->Get(kAid).has_value(), c.listed_after) << int{c.kind};
    const std::vector<protocol::HA_LOGOUT> logouts = ToAccount<protocol::HA_LOGOUT>();
    ASSERT_EQ(logouts.size(), c.account_told ? 1u : 0u) << int{c.kind};
    if (c.account_told) {
      EXPECT_EQ(logouts[0].aid, kAid);
      EXPECT_EQ(logouts[0].reason, 0);
    }
  }
  // Each of the three leaves reported 7 users. The report replaces the zone's count, so the total
  // is 7 and not 21.
  EXPECT_EQ(zones().TotalUsers(), 7u);

  // A negative count is not a count.
  protocol::ZH_USER_LOGOUT_COUNT logout;
  logout.aid = kAid;
  logout.user_count = -1;
  ListAccount(3);
  account_.sent.clear();
  a_.session.sent.clear();
  // Only the count is passed over: the logout itself still removes the account and is
  // acknowledged.
  ASSERT_TRUE(a_.Handle(logout));
  EXPECT_EQ(zones().TotalUsers(), 7u);
  EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());
  EXPECT_TRUE(account_.sent.empty()) << "a logout is not reported to the account server";
  const auto acks = a_.session.Received<protocol::HZ_LOGOUT_ACK>();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].aid, kAid);
}

TEST_F(CZoneSvrProcessTest, ArrivalIsAcceptedOnlyForTheRecordOfThatZone) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  ASSERT_TRUE(b_.Authenticate(Ip("10.0.0.4"), 5000, 4));
  ListAccount(3);
  const struct {
    const char* what;
    Zone* zone;
    int32_t gid;
    uint32_t code;
    bool accepted;
  } cases[] = {
      {"the record's zone, character and code", &a_, kGid, kCode, true},
      {"a wrong code", &a_, kGid, kCode + 1, false},
      {"another character", &a_, kGid + 1, kCode, false},
      {"another zone server", &b_, kGid, kCode, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, since the checks below count the packets of this one arrival. The
    // record stays listed throughout, so a refusal comes from what the case changes.
    c.zone->session.sent.clear();
    protocol::ZH_PLAYER_CHECK check;
    check.aid = kAid;
    check.gid = c.gid;
    check.auth_code = c.code;
    // True for refusals as well: a rejected player does not cost the zone server its connection.
    ASSERT_TRUE(c.zone->Handle(check)) << c.what;
    const auto answers = c.zone->session.Received<protocol::HZ_PLAYER_CHECK>();
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers[0].accepted, c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(answers[0].aid, kAid) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(c.zone->session.sent.size(), 1u) << c.what;
      EXPECT_EQ(answers[0].gid, 0) << "a refusal carries only the account id";
      continue;
    }
    // The order matters to the receiver: HZ_PLAYER_INFO goes out before the answer that accepts
    // the player.
    ASSERT_EQ(c.zone->session.sent.size(), 2u);
    const auto infos = c.zone->session.Received<protocol::HZ_PLAYER_INFO>();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(IdOf(c.zone->session.sent[0]), protocol::HZ_PLAYER_INFO::kId) << "the info comes first";
    EXPECT_EQ(infos[0].zone_not_reported, 1);
    EXPECT_EQ(infos[0].service_value, 300u);
    EXPECT_STREQ(answers[0].account_name, "an account name of 24 c");
    EXPECT_EQ(answers[0].gid, kGid);
    EXPECT_EQ(answers[0].slot, 2);
  }
}

TEST_F(CZoneSvrProcessTest, ArrivalIsAnsweredFromTheStoredCharacter) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  const struct {
    const char* what;
    std::function<void(std::map<int32_t, CHARINFO>&)> change;
    bool accepted;
    int32_t slot;
  } cases[] = {
      {"moved to slot 5 since the hand-off", [](auto& db) { db[kGid].slot = 5; }, true, 5},
      {"deleted since the hand-off", [](auto& db) { db.erase(kGid); }, false, 0},
      {"reserved for deletion since", [](auto& db) { db[kGid].deleteReserveTime = 1; }, false, 0},
      {"now another account's", [](auto& db) { db[kGid].AID = kAid + 1; }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before the change, because the case before may have erased or altered the character.
    ListAccount(3);
    c.change(stored_);
    a_.session.sent.clear();
    protocol::ZH_PLAYER_CHECK check;
    check.aid = kAid;
    check.gid = kGid;
    check.auth_code = kCode;
    ASSERT_TRUE(a_.Handle(check));
    const auto answers = a_.session.Received<protocol::HZ_PLAYER_CHECK>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].accepted, c.accepted ? 1 : 0);
    EXPECT_EQ(answers[0].slot, c.slot);
    EXPECT_EQ(a_.session.Received<protocol::HZ_PLAYER_INFO>().size(), c.accepted ? 1u : 0u);
  }
}

TEST_F(CZoneSvrProcessTest, StayKeepsTheAccountOrDropsItEverywhere) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  ASSERT_TRUE(b_.Authenticate(Ip("10.0.0.4"), 5000, 4));
  ListAccount(3);
  protocol::ZH_PLAYER_STAY stay;
  stay.aid = kAid;
  stay.gid = kGid;
  stay.auth_code = kCode;
  stay.user_count = 12;
  // A matching code sets the zone's user count, tells the account server and makes a keep entry,
  // without a word to the other zone servers.
  ASSERT_TRUE(a_.Handle(stay));
  EXPECT_EQ(zones().GetEntry(3)->user_count, 12u);
  EXPECT_EQ(ToAccount<protocol::HA_USER_IN_ZONE>().size(), 1u);
  EXPECT_TRUE(InstanceCUserVerify()->Get(kAid).has_value());
  EXPECT_TRUE(b_.session.Received<protocol::HZ_DISCONNECT_EX>().empty());

  stay.auth_code = kCode + 1;
  // With a wrong code the drop goes to all authenticated zone servers, the reporting one included,
  // since the account could be on any of them.
  ASSERT_TRUE(a_.Handle(stay));
  for (Zone* zone : {&a_, &b_}) {
    const auto drops = zone->session.Received<protocol::HZ_DISCONNECT_EX>();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].aid, kAid);
    EXPECT_EQ(drops[0].reason, 0);
  }
  // The account link was not cleared in between, so this 1 is the first stay; the rejected one
  // added nothing.
  EXPECT_EQ(ToAccount<protocol::HA_USER_IN_ZONE>().size(), 1u);
}

TEST_F(CZoneSvrProcessTest, ReportsAreRelayedAndAnswered) {
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  ListAccount(3);  // on zone 3, which reports the player moving on to zone 4
  a_.session.sent.clear();

  protocol::ZH_USER_ZONE zone_report;
  zone_report.aid = kAid;
  zone_report.value = 0xABCD;
  zone_report.zsid = 4;
  // Zone 3 may move the account because the record names it as the zone the account is on. The
  // acknowledgement carries the value of the report back unchanged.
  ASSERT_TRUE(a_.Handle(zone_report));
  EXPECT_EQ(InstanceCUserList()->Get(kAid)->zone_server_id, 4);
  EXPECT_EQ(InstanceCUserList()->Get(kAid)->zone_reported, 1);
  const auto acks = a_.session.Received<protocol::HZ_USER_ZONE_ACK>();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].value, 0xABCDu);

  // Both ids are handled as the same packet, so one struct serves them with its id set by hand.
  // The record names zone 4 by now, yet both keep reports from zone 3 still reach the account
  // server.
  for (uint16_t id : {uint16_t{0x2913}, uint16_t{0x29DA}}) {
    protocol::ZH_USER_KEEP keep;
    keep.id = id;
    keep.aid = kAid;
    ASSERT_TRUE(a_.Handle(keep));
  }
  EXPECT_EQ(ToAccount<protocol::HA_USER_KEEP>().size(), 2u);

  protocol::ZH_AccountNotice_297E notice;
  notice.value = 77;
  ASSERT_TRUE(a_.Handle(notice));
  const auto passed = ToAccount<protocol::HA_ZoneNotice_297F>();
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].value, 77u);
}

// Any authenticated zone server could log out any account and so mark it as
// having passed the second password, and ZH_USER_KEEP made a keep entry for
// every account id it named. Reports about an account that was not handed
// to the reporting zone now change nothing (the logout is still answered),
// and are logged once a minute per zone.
TEST_F(CZoneSvrProcessTest, ReportsAboutAccountsAnotherZoneHostsChangeNothing) {
  // Stands still until it is advanced, so all reports up to then fall into the same minute for the
  // log.
  platform::ScopedManualClock clock;
  ScopedCriticalLog log;
  // A logout marks the account as passed in this manager, so it has to exist before the first one
  // is handled.
  ASSERT_TRUE(CSecondPasswdMgr::CreateInstance());
  ASSERT_TRUE(a_.Authenticate(Ip("10.0.0.3"), 5000, 3));
  ASSERT_TRUE(b_.Authenticate(Ip("10.0.0.4"), 5000, 4));
  const auto ignored_lines = [&] {
    int count = 0;
    for (const std::string& line : log.log().Lines()) {
      if (line.find("an account it does not host") != std::string::npos) ++count;
    }
    return count;
  };
  const auto logout = [](uint32_t aid) {
    protocol::ZH_USER_LOGOUT packet;
    packet.aid = aid;
    return packet;
  };
  const auto leave = [](uint32_t aid, uint8_t kind) {
    protocol::ZH_USER_LEAVE packet;
    packet.aid = aid;
    packet.kind = kind;
    return packet;
  };
  const auto keep = [](uint32_t aid) {
    protocol::ZH_USER_KEEP packet;
    packet.id = 0x2913;
    packet.aid = aid;
    return packet;
  };

  // The account is on zone 4; zone 3 reports it, first claiming it moved to zone 3.
  ListAccount(4);
  InstanceCUserVerify()->Set(kAid, 1000);
  account_.sent.clear();
  protocol::ZH_USER_ZONE claim;
  claim.aid = kAid;
  claim.zsid = 3;
  // Has to come first: if the claim moved the account to zone 3, the logout, leave and keep after
  // it would come from its rightful zone and be carried out.
  ASSERT_TRUE(a_.Handle(claim));
  EXPECT_EQ(InstanceCUserList()->Get(kAid)->zone_server_id, 4) << "another zone moved the account";
  EXPECT_EQ(a_.session.Received<protocol::HZ_USER_ZONE_ACK>().size(), 1u) << "the claim is still answered";
  ASSERT_TRUE(a_.Handle(logout(kAid)));
  ASSERT_TRUE(a_.Handle(leave(kAid, protocol::LeaveKind::kLogout)));
  ASSERT_TRUE(a_.Handle(keep(kAid)));
  EXPECT_TRUE(InstanceCUserList()->Get(kAid).has_value()) << "another zone's report removed the account";
  EXPECT_EQ(InstanceCUserVerify()->Get(kAid), std::optional<uint32_t>(clock.clock().Now()))
      << "another zone's report changed the keep time";
  EXPECT_FALSE(InstanceCSecondPasswdMgr()->TakePassed(kAid)) << "another zone passed the account";
  EXPECT_TRUE(ToAccount<protocol::HA_LOGOUT>().empty());
  EXPECT_EQ(a_.session.Received<protocol::HZ_LOGOUT_ACK>().size(), 1u) << "the logout is still answered";
  // Four reports were ignored so far: the claim, the logout, the leave and the keep. The first is
  // logged, the other three are only counted.
  EXPECT_EQ(ignored_lines(), 1) << "logged more than once in a minute";

  // Accounts nobody hosts make no keep entries, however many are named.
  for (uint32_t aid = 3000001; aid <= 3100000; ++aid) ASSERT_TRUE(a_.Handle(keep(aid)));
  // The one entry is that of kAid, set at the start. The 100000 ids named in the loop added none,
  // so a zone server cannot make the table grow by naming accounts.
  EXPECT_EQ(InstanceCUserVerify()->GetPendingExpiryCountForTest(), 1u);
  EXPECT_EQ(ignored_lines(), 1);
  // The keep time of kAid, 1000 ms, has run out after this, but no pass of the keep table runs in
  // this test, so the account is still listed for the logout at the end.
  clock.clock().Advance(60000);
  ASSERT_TRUE(a_.Handle(keep(3100001)));
  ASSERT_EQ(ignored_lines(), 2);
  // The 3 left uncounted in the log before the loop and the 100000 from the loop make 100003. The
  // report that triggers this line is logged itself and not part of the number.
  EXPECT_NE(log.log().Lines().back().find("100003 more not logged"), std::string::npos)
      << log.log().Lines().back();

  // The zone the account was handed to logs it out: removed and passed.
  ASSERT_TRUE(b_.Handle(logout(kAid)));
  EXPECT_FALSE(InstanceCUserList()->Get(kAid).has_value());
  EXPECT_FALSE(InstanceCUserVerify()->Get(kAid).has_value());
  EXPECT_TRUE(InstanceCSecondPasswdMgr()->TakePassed(kAid));
}

}  // namespace
