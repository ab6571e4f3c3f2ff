#include "protocol/PacketLengths.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kFixed = NPacketLengthInfo::kFixed;
constexpr int32_t kVariable = NPacketLengthInfo::kVariable;
constexpr int32_t kUnknown = NPacketLengthInfo::kUnknown;

TEST(PacketLengthsTest, AnswersTheRowsOfReceivedAndSentPackets) {
  struct Case {
    int32_t id;
    int32_t kind;
    int32_t minimum;
    int32_t maximum;
  };
  const Case cases[] = {
      {0x0065, kFixed, 17, 17},      {0x0187, kFixed, 6, 6},        {0x098F, kVariable, 8, 5120},
      {0x0AEC, kFixed, 2, 2},        {0x2906, kFixed, 98, 98},      {0x29BA, kFixed, 204, 204},
      {0x2F1F, kFixed, 82, 82},      {0x2A3D, kFixed, 12, 12},      {0x2A91, kFixed, 2, 2},
      {0x099D, kVariable, 4, 5120},  {0x2905, kFixed, 23, 23},      {0x29B5, kFixed, 54, 54},
      // The first row of 0x0821 wins over its later row of 102.
      {0x0821, kFixed, 2, 2},
      // Ids with no row close the connection at framing.
      {0x0186, kUnknown, 0, 0},      {0x2995, kUnknown, 0, 0},      {0x2996, kUnknown, 0, 0},
      {0xFFFF, kUnknown, 0, 0},
  };
  for (const Case& c : cases) {
    const NPacketLengthInfo info = protocol::kPacketLengths.Lookup(c.id);
    EXPECT_EQ(info.kind, c.kind) << std::hex << c.id;
    EXPECT_EQ(info.minimum, c.minimum) << std::hex << c.id;
    EXPECT_EQ(info.maximum, c.maximum) << std::hex << c.id;
  }
}

}  // namespace
