// The table's look-up over rows its owner gives it: the search finds every
// row, and nothing between, before or after them.
#include "framework/network/NPacketLengthTable.h"

#include <gtest/gtest.h>

namespace {

constexpr NPacketLengthRow kRows[] = {
    {0x0010, 4}, {0x0200, NPacketLengthRow::kVariable, 6}, {0x3000, 2}, {0xFFFF, 9}};
constexpr NPacketLengthTable kTable{kRows, std::size(kRows)};

TEST(NPacketLengthTableTest, FindsEveryRowAndNothingElse) {
  struct Case {
    int32_t id;
    NPacketLengthInfo expected;
  };
  const Case cases[] = {
      {0x0010, {NPacketLengthInfo::kFixed, 4, 4}},
      {0x0200, {NPacketLengthInfo::kVariable, 6, NPacketLengthTable::kMaxVariableLength}},
      {0x3000, {NPacketLengthInfo::kFixed, 2, 2}},
      {0xFFFF, {NPacketLengthInfo::kFixed, 9, 9}},
      {0x0000, {}},
      {0x0011, {}},
      {0x2FFF, {}},
      {0x10000, {}},
  };
  for (const Case& c : cases) {
    const NPacketLengthInfo info = kTable.Lookup(c.id);
    EXPECT_EQ(info.kind, c.expected.kind) << std::hex << c.id;
    EXPECT_EQ(info.minimum, c.expected.minimum) << std::hex << c.id;
    EXPECT_EQ(info.maximum, c.expected.maximum) << std::hex << c.id;
  }
  EXPECT_EQ(kTable.GetRowCount(), 4);
  EXPECT_EQ(NPacketLengthTable(nullptr, 0).Lookup(0x0010).kind, NPacketLengthInfo::kUnknown);
}

}  // namespace
