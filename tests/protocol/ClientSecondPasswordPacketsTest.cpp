// Second-password packets against byte layouts written by hand.
#include "protocol/ClientSecondPasswordPackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

// In hex this is 0x1E8481, low byte first on the wire.
constexpr uint32_t kAid = 2000001;  // 81 84 1E 00

// The seed comes before the account id, and the state takes two bytes, for 12 bytes in total.
TEST(ClientSecondPasswordPacketsTest, State) {
  HEADER_HC_SECOND_PASSWD_STATE state;
  state.seed = 0x12345678;
  state.aid = kAid;
  state.state = HEADER_HC_SECOND_PASSWD_STATE::kWrongCode;
  ExpectGolden(Hex("B9 08 | 78 56 34 12 | 81 84 1E 00 | 08 00"), state);
}

// The four requests that carry one set of key positions share a layout.
template <class P>
void ExpectKeysRequest(const char* hex, KeyPositions keys) {
  // The requests share the assertion below, so a failure there would not tell which one it was.
  // The trace adds the expected bytes, whose first two are the packet id.
  SCOPED_TRACE(hex);
  P request;
  request.aid = kAid;
  request.keys = keys;
  ExpectGolden(Hex(hex), request);
}

// The packet id comes from the type given as P, and the caller sets no id. The positions are sent
// in the order given, neither sorted nor stripped of repeats: 9, 8, 7, 6 stays descending and 5,
// 5, 5, 5 stays four bytes.
TEST(ClientSecondPasswordPacketsTest, RequestsWithKeyPositions) {
  ExpectKeysRequest<HEADER_CH_SECOND_PASSWD_ACK>("B8 08 | 81 84 1E 00 | 00 01 02 03", {0, 1, 2, 3});
  ExpectKeysRequest<HEADER_CH_MAKE_SECOND_PASSWD>("BA 08 | 81 84 1E 00 | 09 08 07 06",
                                                  {9, 8, 7, 6});
  ExpectKeysRequest<HEADER_CH_DELETE_SECOND_PASSWD>("BC 08 | 81 84 1E 00 | 05 05 05 05",
                                                    {5, 5, 5, 5});
  ExpectKeysRequest<HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD>("C3 08 | 81 84 1E 00 | 04 03 02 01",
                                                           {4, 3, 2, 1});

  // The current positions come before the new ones. The two sets have no value in common, so
  // exchanging them would break the match.
  HEADER_CH_EDIT_SECOND_PASSWD edit;
  edit.aid = kAid;
  edit.current_keys = {1, 2, 3, 4};
  edit.new_keys = {5, 6, 7, 8};
  ExpectGolden(Hex("BE 08 | 81 84 1E 00 | 01 02 03 04 | 05 06 07 08"), edit);

  HEADER_CH_AVAILABLE_SECOND_PASSWD available;
  available.aid = kAid;
  ExpectGolden(Hex("C5 08 81 84 1E 00"), available);
}

// These answers share a layout of a two-byte result and a four-byte seed. P needs both fields
// under these names and supplies the packet id itself.
template <class P>
void ExpectSeedAnswer(const char* hex, uint16_t result, uint32_t seed) {
  SCOPED_TRACE(hex);
  P answer;
  answer.result = result;
  answer.seed = seed;
  ExpectGolden(Hex(hex), answer);
}

// The seed is an unsigned 32-bit number, tested at 0 and at 0xFFFFFFFF; 3000 is 0x0BB8 and so
// reads B8 0B 00 00.
TEST(ClientSecondPasswordPacketsTest, Answers) {
  ExpectSeedAnswer<HEADER_HC_MAKE_SECOND_PASSWD>("BB 08 | 02 00 | B8 0B 00 00", 2, 3000);
  ExpectSeedAnswer<HEADER_HC_DELETE_SECOND_PASSWD>("BD 08 | 01 00 | 07 00 00 00", 1, 7);
  ExpectSeedAnswer<HEADER_HC_EDIT_SECOND_PASSWD>("BF 08 | 00 00 | 00 00 00 00", 0, 0);
  ExpectSeedAnswer<HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD>("C4 08 | 00 00 | FF FF FF FF", 0,
                                                          0xFFFFFFFF);

  // This answer has a result but no seed, which is why it does not go through ExpectSeedAnswer.
  HEADER_HC_AVAILABLE_SECOND_PASSWD available;
  available.result = HEADER_HC_AVAILABLE_SECOND_PASSWD::kDatabaseFailure;
  ExpectGolden(Hex("C6 08 01 00"), available);
}

}  // namespace
