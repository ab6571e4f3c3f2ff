#include "framework/core/NRecycleObjectPool.h"

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

class PooledThing : public NRecycleObject {
 public:
  PooledThing() : NRecycleObject("PooledThing") {}
  void Reset() override {
    ++resets;
    in_use = true;
  }
  int resets = 0;
  bool in_use = false;
};

TEST(NRecycleObjectPoolTest, ThresholdOneReusesAFreedObjectAtOnce) {
  NRecycleObjectPool<PooledThing> pool(1);
  PooledThing* a = pool.Allocate();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->resets, 1);
  pool.Free(a);
  EXPECT_EQ(pool.Allocate(), a);
  EXPECT_EQ(a->resets, 2);
  EXPECT_NE(pool.Allocate(), a);  // nothing free: a new object
  EXPECT_EQ(pool.GetCreatedCount(), 2u);
}

TEST(NRecycleObjectPoolTest, ThresholdHundredGrowsFirstThenReusesOldestFreed) {
  NRecycleObjectPool<PooledThing> pool(100);
  std::vector<PooledThing*> objects;
  // The first 100 allocations make new objects even though some were freed between them.
  for (int i = 0; i < 100; ++i) {
    objects.push_back(pool.Allocate());
    if (i == 10) pool.Free(objects[0]);
  }
  std::set<PooledThing*> distinct(objects.begin(), objects.end());
  EXPECT_EQ(distinct.size(), 100u);
  EXPECT_EQ(pool.GetCreatedCount(), 100u);

  // Free the other 99: now 100 wait, objects[0] at the front.
  for (int i = 1; i < 100; ++i) pool.Free(objects[i]);
  ASSERT_EQ(pool.GetFreeCount(), 100u);
  EXPECT_EQ(pool.Allocate(), objects[0]);
  EXPECT_EQ(objects[0]->resets, 2);
  // 99 wait now, below the threshold: the next allocation makes a new object.
  PooledThing* fresh = pool.Allocate();
  EXPECT_EQ(distinct.count(fresh), 0u);
  EXPECT_EQ(pool.GetCreatedCount(), 101u);
}

// Objects made ahead wait in the free FIFO: allocations take them (no new
// object while enough wait), and they come back like any other.
TEST(NRecycleObjectPoolTest, ReservedObjectsAreHandedOutBeforeNewOnesAreMade) {
  NRecycleObjectPool<PooledThing> pool(100);
  ASSERT_EQ(pool.Reserve(150), 150u);
  EXPECT_EQ(pool.GetFreeCount(), 150u);
  std::vector<PooledThing*> taken;
  for (int i = 0; i < 50; ++i) taken.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetCreatedCount(), 150u) << "made a new object while reserved ones waited";
  EXPECT_EQ(taken.front()->resets, 1);
  pool.Free(taken.front());
  pool.Free(taken.front());  // once only, reserved or not
  EXPECT_EQ(pool.GetFreeCount(), 101u);
}

TEST(NRecycleObjectPoolTest, FreeIgnoresNullForeignAndRepeatedObjects) {
  NRecycleObjectPool<PooledThing> pool(1);
  PooledThing foreign;
  pool.Free(nullptr);
  pool.Free(&foreign);
  EXPECT_EQ(pool.GetFreeCount(), 0u);

  PooledThing* a = pool.Allocate();
  pool.Free(a);
  pool.Free(a);  // regression: a double free must not hand `a` to two users
  EXPECT_EQ(pool.GetFreeCount(), 1u);
  EXPECT_EQ(pool.Allocate(), a);
  EXPECT_NE(pool.Allocate(), a);
}

TEST(NRecycleObjectPoolTest, FactoryMakesObjectsAndANullFactoryResultIsNoObject) {
  int made = 0;
  NRecycleObjectPool<PooledThing> pool(2, [&made]() -> std::unique_ptr<PooledThing> {
    if (++made > 1) return nullptr;
    return std::make_unique<PooledThing>();
  });
  EXPECT_NE(pool.Allocate(), nullptr);
  EXPECT_EQ(pool.Allocate(), nullptr);
  EXPECT_EQ(pool.GetCreatedCount(), 1u);
}

TEST(NRecycleObjectPoolTest, ConcurrentAllocateAndFreeNeverShareAnObject) {
  NRecycleObjectPool<PooledThing> pool(8);
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::atomic<int> shared_use{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        PooledThing* thing = pool.Allocate();
        // Reset() set in_use under the pool lock; nobody else may hold this object.
        if (!thing->in_use) shared_use.fetch_add(1);
        thing->in_use = false;
        pool.Free(thing);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared_use.load(), 0);
  EXPECT_LE(pool.GetCreatedCount(), static_cast<size_t>(8 + kThreads));
}

}  // namespace
