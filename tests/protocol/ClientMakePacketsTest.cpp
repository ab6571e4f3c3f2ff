// Character making packets against byte layouts written by hand.
#include "protocol/ClientMakePackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

TEST(ClientMakePacketsTest, MakeRequest) {
  HEADER_CH_MAKE_CHAR make;
  SetText(make.name, "Fenwick");
  make.slot = 2;
  make.make_choice1 = 7;
  make.unused = 0;
  make.make_choice2 = -1;
  make.job = 4218;
  make.make_flag = 1;
  ExpectGolden(
      Cat({Hex("39 0A"), Text("Fenwick", 24), Hex("02 | 07 | 00 | FF FF | 7A 10 00 00 | 01")}),
      make);
}

// The 24th byte of the name is forced to zero, so a name never runs into
// the slot byte.
TEST(ClientMakePacketsTest, ANameFillingAllTwentyFourBytesIsCutToTwentyThree) {
  HEADER_CH_MAKE_CHAR expected;
  SetText(expected.name, "ABCDEFGHIJKLMNOPQRSTUVW");
  expected.slot = 1;
  expected.job = 0;
  ExpectDecodes(Cat({Hex("39 0A"), Text("ABCDEFGHIJKLMNOPQRSTUVWX", 24),
                     Hex("01 00 00 00 00 00 00 00 00 00")}),
                expected);
}

TEST(ClientMakePacketsTest, Answers) {
  HEADER_HC_ACCEPT_MAKECHAR accept;
  accept.record = Record(42);
  ExpectGolden(Cat({Hex("6D 00"), RecordBytes(42)}), accept);

  HEADER_HC_REFUSE_MAKECHAR refuse;
  refuse.code = HEADER_HC_REFUSE_MAKECHAR::kDisabled;
  ExpectGolden(Hex("6E 00 63"), refuse);
}

}  // namespace
