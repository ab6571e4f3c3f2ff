// Renaming in process: an admitted client's handler on the private
// database, with a name filter and a zone broadcaster of the test's own.
#include "process/user/CUserRenameCommand.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/CHARINFO_WIRE.h"
#include "process/UserProcessFixture.h"
#include "process/ZoneBroadcast.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "support/RecordingLog.h"
#include "support/TestIds.h"

namespace {

class CUserRenameCommandTest : public UserProcessFixture {
 protected:
  void SetUp() override {
    UserProcessFixture::SetUp();
    InstanceCForbiddenNameFilter().LoadForbiddenWordsFromText("admin gm");
    SetZoneBroadcaster([this](const void* bytes, int32_t length) {
      const auto* first = static_cast<const uint8_t*>(bytes);
      broadcast_.emplace_back(first, first + length);
    });
    gid_ = Make(aid(), 0);
    other_ = Make(aid(), 1);
    ASSERT_NE(gid_, 0);
    EnterAndAdmit(aid());
    session_.sent.clear();
    broadcast_.clear();  // the login's own notice to the zone servers
  }
  void TearDown() override {
    SetZoneBroadcaster(nullptr);
    InstanceCForbiddenNameFilter().LoadForbiddenWordsFromText("");
    UserProcessFixture::TearDown();
  }
  bool Rename(int32_t gid, const std::string& name) {
    protocol::HEADER_CH_CHANGE_CHARNAME request;
    request.gid = gid;
    std::snprintf(request.new_name, sizeof request.new_name, "%s", name.c_str());
    const auto bytes = protocol::EncodeFixed(request);
    return Deliver(Bytes(bytes.begin(), bytes.end()));
  }
  std::optional<int32_t> Result() const {
    for (const Bytes& packet : session_.sent) {
      protocol::HEADER_HC_CHANGE_CHARNAME answer;
      if (protocol::DecodePacket(packet.data(), packet.size(), answer)) return answer.result;
    }
    return std::nullopt;
  }
  static std::string NameOf(int32_t gid) {
    return testdb::QueryText("character", "SELECT name FROM charinfo WHERE gid = " + std::to_string(gid));
  }

  uint32_t aid() const { return static_cast<uint32_t>(ids_.aid()); }

  testdb::TestIds ids_;
  int32_t gid_ = 0;
  int32_t other_ = 0;
  std::vector<Bytes> broadcast_;
};

TEST_F(CUserRenameCommandTest, RefusalsLeaveTheNameAsItWas) {
  const std::string before = NameOf(gid_);
  const struct {
    std::string name;
    int32_t result;
  } cases[] = {
      {"gmHelper", protocol::HEADER_HC_CHANGE_CHARNAME::kNameRefused},      // forbidden word
      {"Bad\xff\xfeName", protocol::HEADER_HC_CHANGE_CHARNAME::kNameRefused},  // not text
      {NameOf(other_), protocol::HEADER_HC_CHANGE_CHARNAME::kProcedureReturned2},  // taken
      {before, protocol::HEADER_HC_CHANGE_CHARNAME::kProcedureReturned3},         // unchanged
  };
  for (const auto& c : cases) {
    // Without this, Result() would find the answer of the case before.
    session_.sent.clear();
    ASSERT_TRUE(Rename(gid_, c.name)) << c.name;
    EXPECT_EQ(Result(), c.result) << c.name;
    EXPECT_EQ(NameOf(gid_), before) << c.name;
  }
  EXPECT_TRUE(broadcast_.empty());
  EXPECT_EQ(session_.deadline, 0u);
}

TEST_F(CUserRenameCommandTest, RenameAnswersSendsTheRecordAndTellsTheZoneServers) {
  const std::string name = ids_.Name(0, "new");
  ASSERT_TRUE(Rename(gid_, name));
  ASSERT_EQ(session_.sent.size(), 2u);
  EXPECT_EQ(Result(), protocol::HEADER_HC_CHANGE_CHARNAME::kDone);
  protocol::HEADER_HC_CHARINFO_UPDATE update;
  ASSERT_TRUE(protocol::DecodePacket(session_.sent[1].data(), session_.sent[1].size(), update));
  EXPECT_EQ(CHARINFO_WIRE::FromBytes(update.record.data()).name(), name);
  EXPECT_EQ(NameOf(gid_), name);
  ASSERT_EQ(broadcast_.size(), 1u);
  protocol::HZ_CHARNAME_CHANGED changed;
  ASSERT_TRUE(protocol::DecodePacket(broadcast_[0].data(), broadcast_[0].size(), changed));
  EXPECT_EQ(changed.gid, gid_);
}

TEST_F(CUserRenameCommandTest, NoRenameLeftOrAnUnlistedCharacterCloses) {
  ASSERT_TRUE(testdb::Run("character", "UPDATE charinfo SET renames_left = 0 WHERE gid = " +
                                           std::to_string(gid_)));
  {
    ScopedCriticalLog log;
    ASSERT_TRUE(Rename(gid_, ids_.Name(0, "another")));
    // The Korean text in code page 949, as the log has it (it used to be UTF-8).
    const std::string expected = " \xC4\xC9\xB8\xAF\xB8\xED \xBA\xAF\xB0\xE6\xC8\xBD\xBC\xF6 "
                                 "\xBF\xC0\xB7\xF9 AID(" + std::to_string(aid()) + ") GID(" +
                                 std::to_string(gid_) + ")";
    EXPECT_EQ(log.log().Lines(), std::vector<std::string>{expected});
  }
  EXPECT_TRUE(session_.sent.empty()) << "no answer before the close";
  EXPECT_EQ(session_.deadline, kNow + 1000);

  session_.deadline = 0;
  ASSERT_TRUE(Rename(gid_ + 1000000, ids_.Name(0, "another")));
  EXPECT_TRUE(session_.sent.empty());
  EXPECT_EQ(session_.deadline, kNow + 1000);

  // Without a user record the connection closes at once.
  InstanceCUserList()->Remove(aid());
  EXPECT_FALSE(Rename(gid_, ids_.Name(0, "another")));
}

}  // namespace
