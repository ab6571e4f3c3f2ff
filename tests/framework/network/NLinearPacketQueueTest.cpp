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

// Pushes `pushed` bytes (when any), then consumes `consumed` of them.
bool Prepare(NLinearPacketQueue& queue, int32_t pushed, int32_t consumed) {
  return (pushed == 0 || PushText(queue, std::string(pushed, 'A'))) && queue.Consume(consumed);
}

// Same bytes in the same places: the same reads, and the same room left.
void ExpectSameLayout(NLinearPacketQueue& a, NLinearPacketQueue& b) {
  EXPECT_EQ(PeekText(a, a.Used()), PeekText(b, b.Used()));
  for (int32_t extra = 1; extra <= 15; ++extra) {
    EXPECT_EQ(PushText(a, std::string(extra, 'E')), PushText(b, std::string(extra, 'E'))) << extra;
  }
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

// Several packets stored as one chunk must lie exactly where one push per
// packet would put them, or be refused (the caller then pushes them one by
// one): a different layout would change when a later packet no longer fits.
TEST(NLinearPacketQueueTest, PushWithoutWrapStoresLikeSinglePushesOrRefuses) {
  struct Case {
    const char* what;
    int32_t first_push;  // bytes pushed, then
    int32_t consumed;    // bytes consumed before the packets "CCC" and "DDDD" come
    bool stored;
  };
  const Case cases[] = {
      {"empty queue", 0, 0, true},
      {"room after the write offset", 4, 2, true},
      {"only the first packet fits at the tail", 10, 6, false},
      {"the chunk would wrap where the first packet still fits at the tail", 12, 10, false},
      {"room only before the read offset", 12, 12, true},  // emptied: starts over at 0
      {"full", 15, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NLinearPacketQueue batched(16);
    NLinearPacketQueue single(16);
    for (NLinearPacketQueue* queue : {&batched, &single}) {
      ASSERT_TRUE(Prepare(*queue, c.first_push, c.consumed));
    }
    const int32_t used_before = batched.Used();
    EXPECT_EQ(batched.PushWithoutWrap("CCCDDDD", 7), c.stored);
    if (!c.stored) {
      EXPECT_EQ(batched.Used(), used_before) << "a refused chunk changed the queue";
      continue;
    }
    ASSERT_TRUE(PushText(single, "CCC"));
    ASSERT_TRUE(PushText(single, "DDDD"));
    ExpectSameLayout(batched, single);
  }
}

// Writes `text` into a reservation of its length and commits it.
bool ReserveText(NLinearPacketQueue& queue, const std::string& text) {
  uint8_t* span = queue.Reserve(static_cast<int32_t>(text.size()));
  if (span == nullptr) return false;
  std::memcpy(span, text.data(), text.size());
  return queue.Commit(static_cast<int32_t>(text.size()));
}

// A chunk written in place must lie where Push would put it, so the room
// left (and so when a later packet no longer fits) does not depend on how a
// packet reached the queue; a reservation with no room changes nothing.
TEST(NLinearPacketQueueTest, ReserveAndCommitStoreWherePushWould) {
  struct Case {
    const char* what;
    int32_t first_push;  // bytes pushed, then
    int32_t consumed;    // bytes consumed before "CCCCCCC" comes
    bool stored;
  };
  const Case cases[] = {
      {"empty queue", 0, 0, true},
      {"room after the write offset", 4, 2, true},
      {"the tail is short: wraps to the front", 10, 9, true},
      {"fits neither the tail (5) nor the front (6)", 10, 7, false},
      {"full", 15, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NLinearPacketQueue reserved(16);
    NLinearPacketQueue pushed(16);
    for (NLinearPacketQueue* queue : {&reserved, &pushed}) {
      ASSERT_TRUE(Prepare(*queue, c.first_push, c.consumed));
    }
    const std::string before = PeekText(reserved, reserved.Used());
    EXPECT_EQ(ReserveText(reserved, "CCCCCCC"), c.stored);
    EXPECT_EQ(PushText(pushed, "CCCCCCC"), c.stored);
    if (!c.stored) {
      EXPECT_EQ(PeekText(reserved, reserved.Used()), before) << "a refused reservation changed the queue";
      EXPECT_FALSE(reserved.Commit(1)) << "a refused reservation stayed open";
      continue;
    }
    ExpectSameLayout(reserved, pushed);
  }
  NLinearPacketQueue queue(16);
  EXPECT_EQ(queue.Reserve(16), nullptr) << "more than an empty queue holds";
  EXPECT_EQ(queue.Reserve(0), nullptr);
}

// Commit ends the reservation; what it stores is the written prefix, and
// nothing when the count is out of range or the queue was reset meanwhile
// (a stream reopened for a new connection).
TEST(NLinearPacketQueueTest, CommitStoresThePrefixOrNothing) {
  struct Case {
    const char* what;
    int32_t commit;
    bool reset_between;
    bool stored;
  };
  const Case cases[] = {
      {"all of it", 6, false, true},
      {"less than reserved", 4, false, true},
      {"more than reserved", 7, false, false},
      {"nothing", 0, false, false},
      {"reset between reserve and commit", 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NLinearPacketQueue queue(16);
    ASSERT_TRUE(PushText(queue, "AA"));
    uint8_t* span = queue.Reserve(6);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(queue.Reserve(1), nullptr) << "a second reservation while one is open";
    EXPECT_FALSE(PushText(queue, "P")) << "a push into an open reservation";
    std::memcpy(span, "BBBBBB", 6);
    if (c.reset_between) queue.Reset();
    EXPECT_EQ(queue.Commit(c.commit), c.stored);
    const std::string expected = c.reset_between ? "" : c.stored ? "AA" + std::string(c.commit, 'B') : "AA";
    EXPECT_EQ(PeekText(queue, queue.Used()), expected);
    EXPECT_FALSE(queue.Commit(1)) << "the reservation outlived its commit";
    ASSERT_TRUE(PushText(queue, "Z"));  // open for the next chunk, right after the last
    EXPECT_EQ(PeekText(queue, queue.Used()), expected + "Z");
  }
}

// The reader goes on while a chunk is written in place; once it has read
// everything before the reservation, the committed chunk is what it reads
// next, also when the reservation wrapped to the front.
TEST(NLinearPacketQueueTest, AReaderThatCaughtUpReadsTheCommittedChunkNext) {
  struct Case {
    const char* what;
    int32_t first_push;
    int32_t consumed_before;  // consumed before the reservation
  };
  const Case cases[] = {
      {"after the write offset", 4, 2},
      {"wrapped to the front", 12, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NLinearPacketQueue queue(16);
    ASSERT_TRUE(PushText(queue, std::string(c.first_push, 'A')));
    ASSERT_TRUE(queue.Consume(c.consumed_before));
    uint8_t* span = queue.Reserve(5);
    ASSERT_NE(span, nullptr);
    std::memcpy(span, "CCCCC", 5);
    ASSERT_TRUE(queue.Consume(c.first_push - c.consumed_before));  // the reader catches up
    EXPECT_EQ(queue.Used(), 0);
    ASSERT_TRUE(queue.Commit(5));
    EXPECT_EQ(PeekText(queue, queue.Used()), "CCCCC");
    ASSERT_TRUE(queue.Consume(5));
    EXPECT_EQ(queue.Used(), 0);
    ASSERT_TRUE(PushText(queue, "DD"));
    EXPECT_EQ(PeekText(queue, queue.Used()), "DD");
  }
}

}  // namespace
