// The whole-packet helpers of Packet.h: framing checks on decode, capacity
// and limits on encode.
#include "protocol/Packet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "GoldenBytes.h"
#include "protocol/AccountPackets.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/FromZonePackets.h"

namespace {

using protocol::DecodePacket;
using protocol::EncodeInto;
using protocol::EncodePacket;
using protocol_test::Bytes;
using protocol_test::Hex;

TEST(PacketTest, DecodeChecksTheFramedLength) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // HEADER_CH_PING is fixed at 6; HEADER_CH_DELETE_CHAR3_EXT is variable
  // with a minimum of 8.
  const Case ping_cases[] = {
      {"one byte longer than the fixed length", Hex("87 01 01 00 00 00 00")},
      {"one byte shorter", Hex("87 01 01 00 00")},
      {"another id", Hex("88 01 01 00 00 00")},
  };
  for (const Case& c : ping_cases) {
    SCOPED_TRACE(c.name);
    protocol::HEADER_CH_PING ping;
    // The value 99 appears in none of the cases. The bytes after the id start with 01, so a decode
    // that filled the struct before refusing the length would leave something else here.
    ping.aid = 99;
    EXPECT_FALSE(DecodePacket(c.bytes.data(), c.bytes.size(), ping));
    EXPECT_EQ(ping.aid, 99u) << "a failed decode leaves the output alone";
  }
  // Each case breaks one framing rule. The first has 7 bytes and a length field of 7, so the two
  // agree and only the minimum of 8 can refuse it. The next two hold 9 bytes but claim 10 and 8.
  // The last ends in the middle of the length field.
  const Case text_cases[] = {
      {"length field below the minimum", Hex("8F 09 07 00 01 00 00")},
      {"length field larger than the packet", Hex("8F 09 0A 00 01 00 00 00 41")},
      {"length field smaller than the packet", Hex("8F 09 08 00 01 00 00 00 41")},
      {"no length field", Hex("8F 09 08")},
  };
  for (const Case& c : text_cases) {
    SCOPED_TRACE(c.name);
    protocol::HEADER_CH_DELETE_CHAR3_EXT request;
    EXPECT_FALSE(DecodePacket(c.bytes.data(), c.bytes.size(), request));
  }
}

TEST(PacketTest, AVariablePacketMayBe5120BytesButNoLonger) {
  protocol::HEADER_CH_DELETE_CHAR3_EXT request;
  request.gid = 7;
  request.text.assign(5120 - 8, 'x');
  const Bytes largest = EncodePacket(request);
  ASSERT_EQ(largest.size(), 5120u);
  protocol::HEADER_CH_DELETE_CHAR3_EXT decoded;
  EXPECT_TRUE(DecodePacket(largest.data(), largest.size(), decoded));
  EXPECT_TRUE(decoded == request);

  EXPECT_EQ(protocol::EncodedLength(request), 5120u);
  request.text.push_back('x');
  EXPECT_TRUE(EncodePacket(request).empty());
  EXPECT_EQ(protocol::EncodedLength(request), 0u);
  std::vector<uint8_t> buffer(6000);
  EXPECT_EQ(EncodeInto(request, buffer.data(), buffer.size()), 0u);

  // A length field of 5121 is refused even with that many bytes present.
  Bytes too_long = largest;
  too_long.push_back('x');
  too_long[2] = 0x01;
  too_long[3] = 0x14;  // 5121
  EXPECT_FALSE(DecodePacket(too_long.data(), too_long.size(), decoded));
}

TEST(PacketTest, EncodeIntoNeverWritesPastItsCapacity) {
  protocol::HA_LOGIN login;
  login.aid = 0x01020304;
  // The encoded packet is 23 bytes: these capacities hold nothing, half the id, the id alone, and
  // all but the last byte.
  for (size_t capacity : {0u, 1u, 2u, 22u}) {
    SCOPED_TRACE(capacity);
    std::array<uint8_t, 32> buffer;
    buffer.fill(0xEE);
    EXPECT_EQ(EncodeInto(login, buffer.data(), capacity), 0u);
    // The check starts at capacity because bytes before it may have been written by the failed
    // attempt; a result of 0 means the buffer's content is not a packet.
    for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
  }
  std::array<uint8_t, 32> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(EncodeInto(login, buffer.data(), buffer.size()), 23u);
  EXPECT_EQ(buffer[23], 0xEE);
}

// The id of a multi-id struct is an ordinary field that can be set to anything, so encoding has to
// check it. Refusal shows as an empty vector from EncodePacket and as 0 from EncodeInto.
TEST(PacketTest, AMultiIdStructWithAnIdItDoesNotAcceptEncodesNothing) {
  protocol::AH_LOGON logon;
  logon.id = 0x2907;  // the error answer has its own struct
  EXPECT_TRUE(EncodePacket(logon).empty());
  protocol::ZH_USER_KEEP keep;
  keep.id = 0x2914;
  std::array<uint8_t, 32> buffer{};
  EXPECT_EQ(EncodeInto(keep, buffer.data(), buffer.size()), 0u);
}

TEST(PacketTest, EncodeFixedGivesTheSameBytesAsEncodePacket) {
  protocol::HEADER_CH_ENTER enter;
  enter.aid = 2000001;
  enter.auth_code = 0xCAFEBABE;
  enter.flag = 1;
  const auto fixed = protocol::EncodeFixed(enter);
  EXPECT_EQ(Bytes(fixed.begin(), fixed.end()), EncodePacket(enter));
}

// What a stream writes into its send queue for a packet or a chunk of
// several: the bytes of the parts one after another, in a reservation of
// exactly their length; nothing when one part cannot be encoded or the
// span is short.
TEST(PacketTest, AChunkIsItsPartsBackToBackAndWrittenInPlaceAsSuch) {
  const auto prefix = protocol::AccountIdPrefix(2000001);
  protocol::HEADER_CH_PING ping;
  ping.aid = 7;
  protocol::HEADER_CH_DELETE_CHAR3_EXT request;
  request.gid = 9;
  request.text = "abc";
  const protocol::OneChunk chunk(prefix, ping, request);
  Bytes expected(prefix.begin(), prefix.end());
  for (const Bytes& part : {EncodePacket(ping), EncodePacket(request)}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  ASSERT_EQ(expected.size(), 4u + 6u + 11u);
  EXPECT_EQ(protocol::EncodedLength(chunk), expected.size());

  const auto in_place = [](const NPacketEncoder& encoder, size_t capacity) {
    Bytes span(capacity, 0xEE);
    const int32_t written = encoder.Write(span.data(), static_cast<int32_t>(capacity));
    span.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return span;
  };
  const NPacketEncoder encoder = protocol::InPlace(chunk);
  ASSERT_EQ(encoder.Reserve(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(in_place(encoder, expected.size()), expected);
  EXPECT_TRUE(in_place(encoder, expected.size() - 1).empty()) << "a short span took a partial chunk";
  const NPacketEncoder single = protocol::InPlace(request);
  EXPECT_EQ(single.Reserve(), 11);
  EXPECT_EQ(in_place(single, 11), EncodePacket(request));

  protocol::ZH_USER_KEEP keep;
  keep.id = 0x2914;  // not one of its ids
  const protocol::OneChunk broken(ping, keep);
  EXPECT_EQ(protocol::EncodedLength(broken), 0u);
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(EncodeInto(broken, buffer.data(), buffer.size()), 0u);
  EXPECT_EQ(protocol::InPlace(keep).Reserve(), 0);
}

TEST(PacketTest, TheAccountIdPrefixIsFourBareLittleEndianBytes) {
  // 2000001 is 0x001E8481, sent low byte first with no packet id or length in front.
  const auto prefix = protocol::AccountIdPrefix(2000001);
  EXPECT_EQ(Bytes(prefix.begin(), prefix.end()), Hex("81 84 1E 00"));
}

}  // namespace
