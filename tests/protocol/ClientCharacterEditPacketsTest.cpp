// Rename, slot change and character password packets against byte layouts
// written by hand.
#include "protocol/ClientCharacterEditPackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

// The request is 30 bytes long: id, character id and a name field of 24 bytes, padded with zeros
// after "Newname".
TEST(ClientCharacterEditPacketsTest, Rename) {
  HEADER_CH_CHANGE_CHARNAME rename;
  rename.gid = 150001;
  SetText(rename.new_name, "Newname");
  ExpectGolden(Cat({Hex("FC 08 F1 49 02 00"), Text("Newname", 24)}), rename);

  // A name that fills the field with 24 characters loses the last one, here the X, to the
  // terminator. The check goes from bytes to struct, because the shortened name cannot produce the
  // X again.
  HEADER_CH_CHANGE_CHARNAME cut;
  cut.gid = 150001;
  SetText(cut.new_name, "ABCDEFGHIJKLMNOPQRSTUVW");
  ExpectDecodes(Cat({Hex("FC 08 F1 49 02 00"), Text("ABCDEFGHIJKLMNOPQRSTUVWX", 24)}), cut);

  HEADER_HC_CHANGE_CHARNAME answer;
  answer.result = HEADER_HC_CHANGE_CHARNAME::kNameRefused;
  ExpectGolden(Hex("FD 08 09 00 00 00"), answer);
}

TEST(ClientCharacterEditPacketsTest, SlotChange) {
  struct Case {
    Bytes bytes;
    int16_t from;
    int16_t to;
    int16_t count;
  };
  // The second row fixes the sign of the 16-bit fields: FF FF is -1, 00 80 is 0x8000 or -32768,
  // and FE FF is -2.
  const Case cases[] = {
      {Hex("D4 08 | 02 00 | 05 00 | 09 00"), 2, 5, 9},
      {Hex("D4 08 | FF FF | 00 80 | FE FF"), -1, -32768, -2},  // signed fields
  };
  for (const Case& c : cases) {
    HEADER_CH_CHANGE_CHARACTER_SLOT request;
    request.from_slot = c.from;
    request.to_slot = c.to;
    request.slot_count = c.count;
    ExpectGolden(c.bytes, request);
  }

  // The 08 00 after the id is the length of the whole packet, 2 + 2 + 2 + 2 bytes. The result
  // follows it, and the last field keeps its default of zero.
  HEADER_HC_CHANGE_CHARACTER_SLOT answer;
  answer.result = HEADER_HC_CHANGE_CHARACTER_SLOT::kRefused;
  ExpectGolden(Hex("D5 08 | 08 00 | 01 00 | 00 00"), answer);
}

TEST(ClientCharacterEditPacketsTest, CharacterPassword) {
  HEADER_CH_CHARACTER_PASSWORD request;
  request.request_type = HEADER_CH_CHARACTER_PASSWORD::kEnter;
  // The first block runs from 00 to 0F and the second from 10 to 1F, so exchanging the two 16-byte
  // blocks would be noticed.
  for (uint8_t i = 0; i < 16; ++i) {
    request.first[i] = i;
    request.second[i] = static_cast<uint8_t>(0x10 + i);
  }
  ExpectGolden(Cat({Hex("3B 02 03 00"), Counting(16, 0x00), Counting(16, 0x10)}), request);

  HEADER_HC_CHARACTER_PASSWORD answer;
  answer.state = HEADER_HC_CHARACTER_PASSWORD::kWrongPassword;
  answer.seed = 31337;
  ExpectGolden(Hex("3E 02 | 04 00 | 69 7A 00 00"), answer);
}

}  // namespace
