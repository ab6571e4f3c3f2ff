#include "framework/network/NLinearPacketQueue.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool PushText(NLinearPacketQueue& queue, const std::string& text) {
  return queue.Push(text.data(), static_cast<int32_t>(text.size()));
}

std::string PeekText(NLinearPacketQueue& queue, int32_t count) {
  const uint8_t* bytes = queue.Peek(count);
  return bytes == nullptr ? "<null>" : std::string(reinterpret_cast<const char*>(bytes), count);
}

TEST(NLinearPacketQueueTest, ChunkLargerThanCapacityLessOneNeverFits) {
  NLinearPacketQueue queue(16);
  EXPECT_FALSE(PushText(queue, std::string(16, 'x')));
  EXPECT_EQ(queue.Used(), 0);
  EXPECT_TRUE(PushText(queue, std::string(15, 'x')));
  EXPECT_EQ(queue.Used(), 15);
  EXPECT_FALSE(PushText(queue, "y"));  // one byte always stays free
}

// The writer wraps to offset 0 when the tail has no room, the old write
// offset becomes the wrap end, and the reader sees only up to it until it
// crosses over.
TEST(NLinearPacketQueueTest, WrapsAChunkToTheFrontAndReadsUpToTheWrapEnd) {
  NLinearPacketQueue queue(16);
  ASSERT_TRUE(PushText(queue, "AAAAAAAA"));  // [0,8)
  ASSERT_TRUE(queue.Consume(6));             // r = 6
  EXPECT_FALSE(PushText(queue, "BBBBBBBB"));  // fits neither after w nor before r
  ASSERT_TRUE(PushText(queue, "CCCCC"));      // [8,13)
  ASSERT_TRUE(PushText(queue, "DDDD"));       // wraps: [0,4), wrap end 13
  EXPECT_EQ(queue.Used(), 7);                 // "AA" + "CCCCC", not the wrapped part
  EXPECT_EQ(PeekText(queue, 7), "AACCCCC");
  EXPECT_EQ(PeekText(queue, 8), "<null>");
  ASSERT_TRUE(PushText(queue, "E"));   // exactly r - w - 1 = 1 free byte
  EXPECT_FALSE(PushText(queue, "F"));  // full: the byte before r stays free
  ASSERT_TRUE(queue.Consume(7));       // reaches the wrap end: back to 0
  EXPECT_EQ(queue.Used(), 5);
  EXPECT_EQ(PeekText(queue, 5), "DDDDE");

  // Not empty yet, so room at the end is still measured against wrap end 13.
  EXPECT_FALSE(PushText(queue, "GGGGGGGG"));  // 8 > 13 - 5 - 1
  ASSERT_TRUE(PushText(queue, "GGGGGGG"));    // [5,12)
  EXPECT_FALSE(PushText(queue, "H"));         // no room after w, none before r = 0
  EXPECT_FALSE(queue.Consume(13));
  ASSERT_TRUE(queue.Consume(12));
  EXPECT_EQ(queue.Used(), 0);
  ASSERT_TRUE(PushText(queue, std::string(15, 'H')));  // empty again: full capacity
}

TEST(NLinearPacketQueueTest, ResetEmptiesAndRestoresTheCapacity) {
  NLinearPacketQueue queue(16);
  ASSERT_TRUE(PushText(queue, "AAAAAAAA"));
  ASSERT_TRUE(queue.Consume(6));
  ASSERT_TRUE(PushText(queue, "CCCCC"));
  ASSERT_TRUE(PushText(queue, "DDDD"));
  queue.Reset();
  EXPECT_EQ(queue.Used(), 0);
  EXPECT_TRUE(PushText(queue, std::string(15, 'Z')));
  EXPECT_FALSE(queue.Consume(-1));
  EXPECT_EQ(queue.Peek(-1), nullptr);
}

}  // namespace
