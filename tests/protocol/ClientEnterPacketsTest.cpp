// Login and character list packets against byte layouts written by hand.
#include "protocol/ClientEnterPackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

// The enter packet's numbers are low byte first: 2000001 is 0x1E8481, sent as 81 84 1E 00. Its
// fields hold different values, so two of them swapped would show.
TEST(ClientEnterPacketsTest, EnterAndItsRefusals) {
  HEADER_CH_ENTER enter;
  enter.aid = 2000001;
  enter.auth_code = 0x11223344;
  enter.unused1 = 0x0A0B0C0D;
  enter.unused2 = 0x0E0F;
  enter.flag = 5;
  ExpectGolden(Hex("65 00 | 81 84 1E 00 | 44 33 22 11 | 0D 0C 0B 0A | 0F 0E | 05"), enter);

  HEADER_HC_REFUSE_ENTER refuse;
  refuse.code = HEADER_HC_REFUSE_ENTER::kWorldFull;
  ExpectGolden(Hex("6C 00 6F"), refuse);

  HEADER_HC_REFUSE_NOTICE notice;
  notice.code = HEADER_HC_REFUSE_NOTICE::kAddressNotPermitted;
  ExpectGolden(Hex("81 00 07"), notice);
}

TEST(ClientEnterPacketsTest, SlotInformationAndPageCount) {
  HEADER_HC_SLOT_INFO slots;
  slots.normal_slots = 3;
  slots.premium_slots = 2;
  slots.bill_slots = 6;
  slots.producible_slots = 4;
  slots.normal_slots_again = 3;
  // The length 1D 00 is 29 and counts the whole packet: 2 for the id, 2 for the length, 5 slot
  // counts and 20 zero bytes.
  ExpectGolden(Cat({Hex("2D 08 | 1D 00 | 03 02 06 04 03"), Zeros(20)}), slots);

  HEADER_HC_CHARLIST_PAGES pages;
  pages.pages = 4;
  ExpectGolden(Hex("A0 09 04 00 00 00"), pages);

  ExpectGolden(Hex("A1 09"), HEADER_CH_CHARLIST_NEXT{});
}

// The length covers its own four-byte header: one record gives 4 + 155 = 159 (9F 00), three give 4
// + 465 = 469 (D5 01). The records start at different bytes, so a wrong order would show.
TEST(ClientEnterPacketsTest, PagesOfCharacterRecords) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<CharInfoWireBytes> records;
  };
  const Case cases[] = {
      {"empty page, the end mark", Hex("9D 09 04 00"), {}},
      {"one record", Cat({Hex("9D 09 9F 00"), RecordBytes(1)}), {Record(1)}},
      {"three records",
       Cat({Hex("9D 09 D5 01"), RecordBytes(1), RecordBytes(100), RecordBytes(200)}),
       {Record(1), Record(100), Record(200)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HEADER_HC_CHARLIST_PAGE page;
    page.records = c.records;
    ExpectGolden(c.bytes, page);
  }
}

TEST(ClientEnterPacketsTest, APageWithAPartialRecordIsMalformed) {
  // The length field agrees with the bytes present, so the refusal comes from the one byte left
  // over after a 155-byte record, not from a cut packet.
  const Bytes bytes = Cat({Hex("9D 09 A0 00"), RecordBytes(1), Hex("00")});  // 4 + 156
  HEADER_HC_CHARLIST_PAGE page;
  EXPECT_FALSE(DecodePacket(bytes.data(), bytes.size(), page));
}

TEST(ClientEnterPacketsTest, PingUpdateAndSessionFlag) {
  HEADER_CH_PING ping;
  ping.aid = 2000001;
  ExpectGolden(Hex("87 01 81 84 1E 00"), ping);

  HEADER_HC_CHARINFO_UPDATE update;
  update.record = Record(9);
  // No length field here: the record follows the id directly, 157 bytes in all.
  ExpectGolden(Cat({Hex("E3 08"), RecordBytes(9)}), update);

  ExpectGolden(Hex("EC 0A"), HEADER_CH_SessionFlag_0AEC{});
}

}  // namespace
