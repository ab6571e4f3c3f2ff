/*
 * Checks address conversion to and from text and the log helper that puts the peer's address
 * before a message. ToString returns a pointer into a buffer belonging to the calling thread.
 */
#include "framework/network/NIPAddr.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/network/LogWithAddress.h"
#include "support/RecordingLog.h"

namespace {

TEST(NIPAddrTest, ConvertsBetweenTextAndAddress) {
  EXPECT_EQ(NIPAddr().GetAddress(), 0u);
  EXPECT_EQ(NIPAddr("127.0.0.1").GetAddress(), 0x0100007Fu);
  // Unreadable text gives all bits set, which tells it apart from the 0 of a default address.
  EXPECT_EQ(NIPAddr("not an address").GetAddress(), 0xFFFFFFFFu);
  EXPECT_STREQ(NIPAddr(0x0100007Fu).ToString(), "127.0.0.1");
}

TEST(NIPAddrTest, EachThreadFormatsIntoItsOwnBuffer) {
  const char* mine = NIPAddr(0x0100007Fu).ToString();
  std::string theirs;
  // Joined before the comparison, so the other thread has finished formatting while mine still
  // points at this thread's buffer.
  std::thread([&] { theirs = NIPAddr(0x0700000Au).ToString(); }).join();
  EXPECT_STREQ(mine, "127.0.0.1");
  EXPECT_EQ(theirs, "10.0.0.7");
}

TEST(LogWithAddressTest, PrefixesThePeerAndHonoursTheSwitch) {
  RecordingLog on(true);
  LogWithAddress(&on, "UserProcess.cpp", 12, 0x0100007Fu, "refused %d", 7);
  EXPECT_EQ(on.Lines(), std::vector<std::string>{"[127.0.0.1] refused 7"});
  RecordingLog off(false);
  LogWithAddress(&off, "UserProcess.cpp", 12, 0x0100007Fu, "refused %d", 7);
  EXPECT_TRUE(off.Lines().empty());
  // A null log must be accepted and the message dropped.
  LogWithAddress(nullptr, "UserProcess.cpp", 12, 0x0100007Fu, "nothing");
}

}  // namespace
