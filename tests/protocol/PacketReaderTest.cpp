/*
 * Pins how PacketReader turns a range of bytes into values: a cursor moves forward with each read
 * or skip, and multi-byte fields are taken low byte first. A request for more bytes than are left
 * puts the reader in a failed state for good, and reads then give zero. A caller can therefore
 * read a run of fields and check Ok() once at the end. The tests go from a complete read through
 * skipping and overruns to an empty range.
 */
#include "protocol/PacketReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using protocol::PacketReader;

TEST(PacketReaderTest, ReadsLittleEndianFieldsInOrder) {
  const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xFE, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB};
  PacketReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.U8(), 0x11);
  EXPECT_EQ(r.U16(), 0x3322);
  EXPECT_EQ(r.U32(), 0x77665544u);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.I32(), -1);
  // 1 + 2 + 4 + 2 + 4 bytes are consumed, so the float starts at offset 13. Its bytes 00 00 80 3F
  // are 0x3F800000, the bit pattern of 1.0f.
  EXPECT_EQ(r.Offset(), 13u);
  EXPECT_EQ(r.F32(), 1.0f);
  std::array<uint8_t, 2> tail{};
  r.Bytes(tail.data(), tail.size());
  EXPECT_EQ(tail, (std::array<uint8_t, 2>{0xAA, 0xBB}));
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_TRUE(r.Ok());
}

TEST(PacketReaderTest, SkipMovesWithoutReading) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  PacketReader r(bytes, sizeof bytes);
  r.Skip(3);
  EXPECT_EQ(r.Offset(), 3u);
  EXPECT_EQ(r.Remaining(), 2u);
  EXPECT_EQ(r.U16(), 0x0504);
  EXPECT_TRUE(r.Ok());
}

// The reader sees a 5-byte packet at the front of a larger buffer whose
// tail holds a sentinel; no read may return sentinel bytes.
TEST(PacketReaderTest, ReadsPastTheEndYieldZeroAndNeverTouchTheBytesBeyond) {
  enum class Op { kU8, kU16, kU32, kI16, kI32, kF32, kBytes, kSkip };
  struct Case {
    const char* name;
    size_t before;  // bytes consumed first
    Op op;
  };
  // Each case leaves fewer bytes than its operation needs: U32 after 2 of the 5 bytes has 3 left
  // and needs 4.
  const Case cases[] = {
      {"U8 at the end", 5, Op::kU8},       {"U16 straddling", 4, Op::kU16},
      {"U32 straddling", 2, Op::kU32},     {"I16 straddling", 4, Op::kI16},
      {"I32 straddling", 3, Op::kI32},     {"F32 straddling", 3, Op::kF32},
      {"Bytes straddling", 1, Op::kBytes}, {"Skip straddling", 1, Op::kSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<uint8_t, 16> buffer{};
    buffer.fill(0xEE);  // sentinel beyond the packet
    for (uint8_t i = 0; i < 5; ++i) buffer[i] = static_cast<uint8_t>(i + 1);
    PacketReader r(buffer.data(), 5);
    r.Skip(c.before);
    ASSERT_TRUE(r.Ok());
    switch (c.op) {
      case Op::kU8:
        EXPECT_EQ(r.U8(), 0);
        break;
      case Op::kU16:
        EXPECT_EQ(r.U16(), 0);
        break;
      case Op::kU32:
        EXPECT_EQ(r.U32(), 0u);
        break;
      case Op::kI16:
        EXPECT_EQ(r.I16(), 0);
        break;
      case Op::kI32:
        EXPECT_EQ(r.I32(), 0);
        break;
      case Op::kF32:
        EXPECT_EQ(r.F32(), 0.0f);
        break;
      case Op::kBytes: {
        // Filled with 0x77 so that zeros can come only from Bytes. Four packet bytes were still
        // available, and none of them may be copied.
        std::array<uint8_t, 8> out;
        out.fill(0x77);
        r.Bytes(out.data(), out.size());
        EXPECT_EQ(out, (std::array<uint8_t, 8>{})) << "a failed Bytes zero-fills its output";
        break;
      }
      case Op::kSkip:
        r.Skip(5);
        break;
    }
    EXPECT_FALSE(r.Ok());
    // Up to 4 bytes were unread when the operation failed, yet Remaining drops to 0, so a loop
    // that runs while bytes remain ends after a failure.
    EXPECT_EQ(r.Remaining(), 0u);
    // The failure is permanent: even a read that would have fit before fails.
    EXPECT_EQ(r.U8(), 0);
    EXPECT_FALSE(r.Ok());
  }
}

TEST(PacketReaderTest, AnEmptyReaderFailsItsFirstRead) {
  PacketReader r(nullptr, 0);
  EXPECT_TRUE(r.Ok());
  r.Bytes(nullptr, 0);  // nothing asked, nothing wrong
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.U16(), 0);
  EXPECT_FALSE(r.Ok());
}

}  // namespace
