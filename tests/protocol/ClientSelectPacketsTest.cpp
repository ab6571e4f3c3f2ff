// Character selection packets against byte layouts written by hand.
#include "protocol/ClientSelectPackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

TEST(ClientSelectPacketsTest, SelectionAndRefusal) {
  HEADER_CH_SELECT_CHAR select;
  select.slot = 1;
  ExpectGolden(Hex("66 00 01"), select);

  ExpectGolden(Hex("CA 02 00"), HEADER_HC_REFUSE_SELECTCHAR{});
}

TEST(ClientSelectPacketsTest, ZoneAddress) {
  HEADER_HC_ZONE_ADDRESS address;
  address.gid = 150001;
  SetText(address.map_name, "town01");
  address.zone_address = 0x0100007F;  // 127.0.0.1 as held in memory
  address.zone_port = 7005;
  ExpectGolden(Cat({Hex("71 00 | F1 49 02 00"), Text("town01", 16), Hex("7F 00 00 01 | 5D 1B")}),
               address);
}

// The map name field keeps a zero byte at its end whatever the struct holds.
TEST(ClientSelectPacketsTest, ASixteenCharacterMapNameIsSentAsFifteen) {
  HEADER_HC_ZONE_ADDRESS address;
  SetText(address.map_name, "abcdefghijklmnop");
  const Bytes bytes = EncodePacket(address);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 22), Text("abcdefghijklmno", 16));
}

TEST(ClientSelectPacketsTest, AccessibleMaps) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::pair<int32_t, const char*>> entries;
  };
  const Case cases[] = {
      {"none", Hex("40 08 04 00"), {}},
      {"two maps",
       Cat({Hex("40 08 2C 00 | 00 00 00 00"), Text("field01", 16), Hex("FF FF FF FF"),
            Text("jail", 16)}),
       {{0, "field01"}, {-1, "jail"}}},
      // A name of 16 characters fills the field with no terminator, as the
      // list sends the first 16 bytes of longer names.
      {"a name filling the field",
       Cat({Hex("40 08 18 00 | 02 00 00 00"), Text("abcdefghijklmnop", 16)}),
       {{2, "abcdefghijklmnop"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HEADER_HC_ACCESSIBLE_MAPNAME maps;
    for (const auto& [reachability, name] : c.entries) {
      AccessibleMapEntry entry;
      entry.reachability = reachability;
      SetText(entry.map_name, name);
      maps.entries.push_back(entry);
    }
    ExpectGolden(c.bytes, maps);
  }
  const Bytes partial = Cat({Hex("40 08 0A 00 | 00 00 00 00"), Text("ab", 2)});  // 4 + 6
  HEADER_HC_ACCESSIBLE_MAPNAME maps;
  EXPECT_FALSE(DecodePacket(partial.data(), partial.size(), maps));
}

TEST(ClientSelectPacketsTest, AccessibleMapChoice) {
  PACKET_CH_SELECT_ACCESSIBLE_MAPNAME choice;
  choice.slot = 2;
  choice.index = 5;
  ExpectGolden(Hex("41 08 02 05"), choice);
}

}  // namespace
