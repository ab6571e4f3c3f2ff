/*
 * Pins how PacketWriter builds a packet in a buffer owned by the caller: each write appends at the
 * current size, low byte first, and never goes past the capacity given to the constructor. A write
 * that does not fit, a patch outside the written bytes or a call to Fail() marks the writer as
 * failed, after which writes are dropped and Size() stays put. Callers can therefore write all
 * fields and check Ok() once before using the bytes.
 */
#include "protocol/PacketWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using protocol::PacketWriter;

TEST(PacketWriterTest, WritesLittleEndianFieldsInOrder) {
  std::array<uint8_t, 24> buffer{};
  PacketWriter w(buffer.data(), buffer.size());
  w.U8(0x11);
  w.U16(0x3322);
  w.U32(0x77665544);
  w.I16(-2);
  w.I32(-1);
  w.F32(1.0f);
  const uint8_t raw[] = {0xAA, 0xBB};
  w.Bytes(raw, sizeof raw);
  w.Zeros(2);
  EXPECT_TRUE(w.Ok());
  // 1 + 2 + 4 + 2 + 4 + 4 bytes of numbers, 2 raw bytes and 2 zeros make 21.
  ASSERT_EQ(w.Size(), 21u);
  const std::vector<uint8_t> expected = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                         0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                         0x00, 0x80, 0x3F, 0xAA, 0xBB, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 21), expected);
}

TEST(PacketWriterTest, FixedTextAlwaysEndsWithAZeroWithinItsWidth) {
  struct Case {
    const char* text;
    size_t width;
    std::vector<uint8_t> expected;
  };
  // The last byte of the width is reserved for the zero: "abcd" just fits in 5, and a width of 1
  // has room for the zero alone. A null text counts as empty, and a width of 0 writes nothing
  // without failing.
  const Case cases[] = {
      {"ab", 5, {'a', 'b', 0, 0, 0}},
      {"abcd", 5, {'a', 'b', 'c', 'd', 0}},
      {"abcdefg", 5, {'a', 'b', 'c', 'd', 0}},  // cut to width - 1
      {"", 3, {0, 0, 0}},
      {nullptr, 3, {0, 0, 0}},
      {"abc", 1, {0}},
      {"abc", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
    std::array<uint8_t, 8> buffer;
    // With a nonzero fill, the padding zeros must have been written by FixedText, and the byte
    // just after the field shows whether it wrote too far.
    buffer.fill(0xEE);
    PacketWriter w(buffer.data(), buffer.size());
    w.FixedText(c.text, c.width);
    EXPECT_TRUE(w.Ok());
    ASSERT_EQ(w.Size(), c.width);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.width), c.expected);
    EXPECT_EQ(buffer[c.width], 0xEE);
  }
}

TEST(PacketWriterTest, PatchU16OverwritesWrittenBytesOnly) {
  std::array<uint8_t, 8> buffer{};
  PacketWriter w(buffer.data(), buffer.size());
  w.U16(0x099D);
  w.U16(0);
  w.U8(7);
  // Takes the offset first, then the value. This is how a length field can be reserved as 0 and
  // filled in once the size is known. Patching does not move the end of the packet.
  w.PatchU16(2, 0x0105);
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(buffer[2], 0x05);
  EXPECT_EQ(buffer[3], 0x01);
  EXPECT_EQ(w.Size(), 5u);

  // Bytes 4-5 are not both written yet.
  w.PatchU16(4, 0xFFFF);
  // Five bytes are written, so the patch would need byte 5 as well. The buffer has room for it,
  // but the written size is what counts, and byte 4 keeps its 7 because no half of the value is
  // stored.
  EXPECT_FALSE(w.Ok());
  EXPECT_EQ(buffer[4], 7);
  EXPECT_EQ(buffer[5], 0);
}

// The writer owns 5 bytes of a larger buffer whose tail holds a sentinel; an
// overflowing write fails, writes nothing, and every later write is dropped.
TEST(PacketWriterTest, OverflowingWritesFailAndNeverTouchTheBytesBeyond) {
  enum class Op { kU8, kU16, kU32, kI16, kI32, kF32, kBytes, kZeros, kFixedText };
  struct Case {
    const char* name;
    size_t before;  // bytes written first
    Op op;
  };
  // Each write needs more room than is left of the 5 bytes: U32 after 2 has 3 left and needs 4,
  // and the 8-byte writes after 1 have 4 left.
  const Case cases[] = {
      {"U8 at the end", 5, Op::kU8},
      {"U16 straddling", 4, Op::kU16},
      {"U32 straddling", 2, Op::kU32},
      {"I16 straddling", 4, Op::kI16},
      {"I32 straddling", 3, Op::kI32},
      {"F32 straddling", 3, Op::kF32},
      {"Bytes straddling", 1, Op::kBytes},
      {"Zeros straddling", 1, Op::kZeros},
      {"FixedText straddling", 1, Op::kFixedText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<uint8_t, 16> buffer;
    buffer.fill(0xEE);
    PacketWriter w(buffer.data(), 5);
    w.Zeros(c.before);
    ASSERT_TRUE(w.Ok());
    const uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    switch (c.op) {
      case Op::kU8:
        w.U8(0x12);
        break;
      case Op::kU16:
        w.U16(0x1234);
        break;
      case Op::kU32:
        w.U32(0x12345678);
        break;
      case Op::kI16:
        w.I16(-1);
        break;
      case Op::kI32:
        w.I32(-1);
        break;
      case Op::kF32:
        w.F32(1.0f);
        break;
      case Op::kBytes:
        w.Bytes(raw, sizeof raw);
        break;
      case Op::kZeros:
        w.Zeros(8);
        break;
      case Op::kFixedText:
        w.FixedText("abcdefgh", 8);
        break;
    }
    EXPECT_FALSE(w.Ok());
    EXPECT_EQ(w.Size(), c.before);
    w.U8(0x12);  // would fit, but the writer has failed
    EXPECT_EQ(w.Size(), c.before);
    // Starting at c.before covers the free bytes inside the writer's 5 as well as the tail, so a
    // write that stored its first bytes before failing would be caught.
    for (size_t i = c.before; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
    }
  }
}

TEST(PacketWriterTest, FailMarksThePacketBroken) {
  std::array<uint8_t, 4> buffer{};
  PacketWriter w(buffer.data(), buffer.size());
  w.U16(1);
  // Two bytes are still free, so the U16 below is dropped because of Fail() and not for lack of
  // room.
  w.Fail();
  EXPECT_FALSE(w.Ok());
  w.U16(2);
  EXPECT_EQ(w.Size(), 2u);
}

}  // namespace
