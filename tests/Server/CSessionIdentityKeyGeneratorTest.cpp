/*
 * A fresh generator counts up from 1, and after 2147483647, the largest signed 32-bit value, it
 * resumes at 2.
 */
#include "Server/CSessionIdentityKeyGenerator.h"

#include <gtest/gtest.h>

namespace {

TEST(CSessionIdentityKeyGeneratorTest, RunsFromOneAndContinuesAtTwoAfterTheTop) {
  CSessionIdentityKeyGenerator keys;
  EXPECT_EQ(keys.Next(), 1);
  EXPECT_EQ(keys.Next(), 2);
  keys.SetCounterForTest(2147483646);
  EXPECT_EQ(keys.Next(), 2147483647);
  EXPECT_EQ(keys.Next(), 2);
}

}  // namespace
