/*
 * Checks how CNetwork picks the machine's public or private address, converts addresses to and
 * from text, and counts its users. A fake host source supplies the address list or a failure, and
 * a temporary folder stands in for the place where the override file is looked up, so results
 * don't depend on the real machine. Each lookup tries the override file first and falls back to
 * the host's addresses. Fallbacks and failures are checked through the lines that the critical log
 * collects during a test.
 */
#include "framework/network/CNetwork.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RecordingLog.h"
#include "support/TempDir.h"

namespace {

uint32_t Addr(const char* dotted) { return CNetwork::ParseAddress(dotted); }

// Answers lookups from a fixed list. Either step can be made to fail with its own error code, 22
// for the host name and -2 for the resolve, so a log line shows which step gave up.
class FakeHost : public CNetwork::HostAddressSource {
 public:
  FakeHost(std::vector<uint32_t> addresses, bool name_fails = false, bool resolve_fails = false)
      : addresses_(std::move(addresses)), name_fails_(name_fails), resolve_fails_(resolve_fails) {}
  bool GetHostName(std::string* name, int* error) override {
    *name = "lobby-host";
    *error = name_fails_ ? 22 : 0;
    return !name_fails_;
  }
  bool Resolve(const std::string&, std::vector<uint32_t>* addresses, int* error) override {
    *error = resolve_fails_ ? -2 : 0;
    *addresses = addresses_;
    return !resolve_fails_;
  }

 private:
  std::vector<uint32_t> addresses_;
  bool name_fails_;
  bool resolve_fails_;
};

class CNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CNetwork::CreateInstance());
    // Points the override lookup at an empty temporary folder, so tests that write no file there
    // get the host's addresses.
    InstanceCNetwork()->SetOverrideFolderForTest(dir_.path());
  }
  void TearDown() override { CNetwork::DestroyInstance(); }

  void UseHost(FakeHost* host) {
    // Ownership of the raw pointer passes to the manager here, so callers hand over a fresh object
    // and must not delete it. A later call replaces the source within the same test.
    InstanceCNetwork()->SetHostAddressSourceForTest(std::unique_ptr<FakeHost>(host));
  }

  TempDir dir_;
  ScopedCriticalLog critical_;
};

TEST_F(CNetworkTest, PicksTheFirstAddressOfTheRequestedKind) {
  // The private address comes first, so the public request has to skip it rather than take the
  // head of the list.
  UseHost(new FakeHost({Addr("192.168.0.5"), Addr("203.0.113.7")}));
  EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPublic), Addr("203.0.113.7"));
  EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPrivate), Addr("192.168.0.5"));
  EXPECT_TRUE(critical_.log().Lines().empty());
}

TEST_F(CNetworkTest, PrivateOnlyMachineAnswersItsLastAddressForPublic) {
  // With no public address to find, the lookup still returns a usable one, the last in the list,
  // and logs that the request was not met.
  UseHost(new FakeHost({Addr("10.0.0.2")}));
  EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPublic), Addr("10.0.0.2"));
  EXPECT_EQ(critical_.log().Lines(),
            std::vector<std::string>{"Can't get requested IP. request: 1(public)"});
}

TEST_F(CNetworkTest, LookupFailuresGiveZeroWithTheirLogLine) {
  UseHost(new FakeHost({}, /*name_fails=*/true));
  EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPublic), 0u);
  UseHost(new FakeHost({}, false, /*resolve_fails=*/true));
  EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPrivate), 0u);
  // Both steps succeed but the list is empty, so there is no last address to fall back on: the
  // answer is 0, with the same log line as an unmet request.
  UseHost(new FakeHost({}));
  EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPrivate), 0u);
  EXPECT_EQ(critical_.log().Lines(),
            (std::vector<std::string>{"Failed to get host name. GLE: 22",
                                      "Failed to get PHOSTENT. GLE: -2",
                                      "Can't get requested IP. request: 0(private)"}));
}

TEST_F(CNetworkTest, OverrideFileIsUsedOnlyWithBothKeysSet) {
  UseHost(new FakeHost({Addr("192.168.0.5"), Addr("203.0.113.7")}));
  struct Case {
    const char* text;
    const char* expected_public;
    const char* expected_private;
  };
  // One unusable key discards the whole file, even a good private entry: rows two and three both
  // fall back to the host list. The last row shows that a short address still counts as set, its
  // missing octets read as 0.
  const Case cases[] = {
      {"[ip]\npublic=198.51.100.1\nprivate=10.1.1.1\n", "198.51.100.1", "10.1.1.1"},
      {"[ip]\npublic=xxx.xxx.xxx.xxx\nprivate=10.1.1.1\n", "203.0.113.7", "192.168.0.5"},
      {"[ip]\nprivate=10.1.1.1\n", "203.0.113.7", "192.168.0.5"},
      {"[ip]\npublic=1.2\nprivate=10.1.1.1\n", "1.2.0.0", "10.1.1.1"},
  };
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the lookups. The same instance serves every row, so each lookup has to see the current file.
    std::ofstream(dir_.File("myip.ini"), std::ios::trunc) << c.text;
    EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPublic), Addr(c.expected_public)) << c.text;
    EXPECT_EQ(InstanceCNetwork()->GetLocalIP(CNetwork::kPrivate), Addr(c.expected_private))
        << c.text;
  }
}

TEST(CNetworkAddressTest, PrivateRangesAreInclusive) {
  const std::pair<const char*, bool> cases[] = {
      {"10.0.0.0", true},        {"10.255.255.255", true}, {"9.255.255.255", false},
      {"11.0.0.0", false},       {"172.15.255.255", false}, {"172.16.0.0", true},
      {"172.31.255.255", true},  {"172.32.0.0", false},     {"192.168.0.0", true},
      {"192.168.255.255", true}, {"192.169.0.0", false},    {"203.0.113.7", false},
  };
  for (const auto& [text, is_private] : cases) {
    EXPECT_EQ(CNetwork::IsPrivateAddress(Addr(text)), is_private) << text;
  }
}

TEST(CNetworkAddressTest, ParsesAndFormatsWithTheFirstOctetLowest) {
  // The first octet sits in the lowest byte: 10 is 0x0A and the final 1 lands in the top byte,
  // giving 0x0100000A.
  EXPECT_EQ(CNetwork::ParseAddress("10.0.0.1"), 0x0100000Au);
  EXPECT_EQ(CNetwork::FormatAddress(0x0100000Au), "10.0.0.1");
  EXPECT_EQ(CNetwork::ParseAddress("256.1.2.3"), 0x03020100u);  // low 8 bits of each
  EXPECT_EQ(CNetwork::ParseAddress("garbage"), 0u);
  // A lone number fills the first octet and leaves the other three at 0.
  EXPECT_EQ(CNetwork::ParseAddress("7"), 7u);
  EXPECT_EQ(CNetwork::FormatAddress(0xFFFFFFFFu), "255.255.255.255");
}

TEST(CNetworkRefCountTest, LogsAReleaseBelowZeroAndALeftoverCount) {
  ScopedCriticalLog critical;
  ASSERT_TRUE(CNetwork::CreateInstance());
  EXPECT_TRUE(InstanceCNetwork()->InitializeNetwork());
  InstanceCNetwork()->ReleaseNetwork();
  // The count goes 0, 1, 0, -1: this second release takes it below zero and logs at once, and
  // DestroyInstance logs again because the count is not zero.
  InstanceCNetwork()->ReleaseNetwork();
  EXPECT_EQ(InstanceCNetwork()->GetRefCounter(), -1);
  CNetwork::DestroyInstance();
  EXPECT_EQ(critical.log().Lines(),
            (std::vector<std::string>{"CNetwork::m_RefCounter is minus(-1)!!",
                                      "CNetwork::m_RefCounter is not zero(-1)!!"}));
}

}  // namespace
