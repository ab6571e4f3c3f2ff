/*
 * Checks that object ids start at 1 and stay distinct and increasing when four threads create
 * objects at once. The ids come from one counter for the whole process, so the first test depends
 * on no other object being built earlier.
 */
#include "framework/core/NObject.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Constructed during static initialisation, before any test runs: the first
// NObject of this process.
const NObject g_first_object;

TEST(NObjectTest, FirstObjectOfTheProcessHasIdOne) { EXPECT_EQ(g_first_object.GetObjectID(), 1); }

TEST(NObjectTest, ObjectsMadeOnManyThreadsGetDistinctIncreasingIds) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      // Each thread appends only to its own, already existing vector, so no lock is needed.
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(NObject().GetObjectID());
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<int32_t> all;
  for (const auto& per_thread : ids) {
    EXPECT_TRUE(std::is_sorted(per_thread.begin(), per_thread.end()));
    all.insert(all.end(), per_thread.begin(), per_thread.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
  // With 8000 distinct ids, a span of 7999 means none was skipped.
  EXPECT_EQ(all.back() - all.front(), kThreads * kPerThread - 1);
}

}  // namespace
