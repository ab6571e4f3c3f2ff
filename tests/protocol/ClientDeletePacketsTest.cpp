// Character deletion packets against byte layouts written by hand.
#include "protocol/ClientDeletePackets.h"

#include <gtest/gtest.h>

#include "GoldenBytes.h"

namespace {

using namespace protocol;
using namespace protocol_test;

// In hex this is 0x000249F1, written low byte first.
constexpr int32_t kGid = 150001;  // F1 49 02 00

// The answer gives the time as a number of seconds still to wait, 60 or 3C here, and not as a
// point in time.
TEST(ClientDeletePacketsTest, Reservation) {
  HEADER_CH_DELETE_CHAR3_RESERVED request;
  request.gid = kGid;
  ExpectGolden(Hex("27 08 F1 49 02 00"), request);

  HEADER_HC_DELETE_CHAR3_RESERVED answer;
  answer.gid = kGid;
  answer.result = HEADER_HC_DELETE_CHAR3_RESERVED::kReserved;
  answer.seconds_until_deletion = 60;
  ExpectGolden(Hex("28 08 | F1 49 02 00 | 01 00 00 00 | 3C 00 00 00"), answer);
}

// The code is six character bytes, '9' being 39, with neither a length nor a terminator behind
// them. The request therefore has a fixed size of 12 bytes.
TEST(ClientDeletePacketsTest, DeletionByCode) {
  HEADER_CH_DELETE_CHAR3 request;
  request.gid = kGid;
  request.code = {'9', '9', '0', '1', '0', '1'};
  ExpectGolden(Hex("29 08 | F1 49 02 00 | 39 39 30 31 30 31"), request);

  HEADER_HC_DELETE_CHAR3 answer;
  answer.gid = kGid;
  answer.result = HEADER_HC_DELETE_CHAR3::kWrongCode;
  ExpectGolden(Hex("2A 08 | F1 49 02 00 | 05 00 00 00"), answer);
}

// The length after the id covers the whole packet, so the text takes what is left after the 8
// bytes in front of it: 0x0E is 14 and leaves 6 for "secret", while 8 means an empty text.
TEST(ClientDeletePacketsTest, DeletionByText) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {"no text", Hex("8F 09 08 00 F1 49 02 00"), ""},
      {"text", Hex("8F 09 0E 00 F1 49 02 00 73 65 63 72 65 74"), "secret"},
      // Every byte up to the length counts, a zero included.
      {"text with a zero byte", Hex("8F 09 0B 00 F1 49 02 00 61 00 62"), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HEADER_CH_DELETE_CHAR3_EXT request;
    request.gid = kGid;
    request.text = c.text;
    ExpectGolden(c.bytes, request);
  }
}

// The request is just the character id. The result value is specific to this answer:
// kDatabaseFailure is 2 here.
TEST(ClientDeletePacketsTest, Cancellation) {
  HEADER_CH_DELETE_CHAR3_CANCEL request;
  request.gid = kGid;
  ExpectGolden(Hex("2B 08 F1 49 02 00"), request);

  HEADER_HC_DELETE_CHAR3_CANCEL answer;
  answer.gid = kGid;
  answer.result = HEADER_HC_DELETE_CHAR3_CANCEL::kDatabaseFailure;
  ExpectGolden(Hex("2C 08 | F1 49 02 00 | 02 00 00 00"), answer);
}

}  // namespace
