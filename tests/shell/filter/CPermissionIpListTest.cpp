#include "shell/filter/CPermissionIpList.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a | (b << 8) | (c << 16) | (d << 24);  // first octet in the lowest byte
}

TEST(CPermissionIpListTest, OnlyExactAddressesAreListed) {
  CPermissionIpList list;
  list.LoadFromText("127.0.0.12\n10.0.0.1 office\n// 192.168.0.1\n");
  EXPECT_EQ(CPermissionIpList::DottedAddress(Address(127, 0, 0, 1)), "127.0.0.1");
  EXPECT_TRUE(list.IsListed(Address(127, 0, 0, 12)));
  EXPECT_FALSE(list.IsListed(Address(127, 0, 0, 1)));  // a longer address shares the prefix
  EXPECT_TRUE(list.IsListed(Address(10, 0, 0, 1)));
  EXPECT_FALSE(list.IsListed(Address(192, 168, 0, 1)));
  EXPECT_FALSE(list.IsCheckOn());  // off until the operator switches it on
  list.SetCheckOn(true);
  EXPECT_TRUE(list.IsCheckOn());
}

}  // namespace
