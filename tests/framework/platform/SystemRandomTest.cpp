#include "framework/platform/SystemRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "framework/platform/ScriptedRandom.h"

namespace platform {
namespace {

// A scripted source draws what the test says, in order; when its scope ends
// the system's source is back.
TEST(SystemRandomTest, AScriptedSourceReplacesTheSystemsForItsScope) {
  {
    uint32_t next = 7;
    const ScopedRandomSource scripted([&] { return next++; });
    for (uint32_t expected : {7u, 8u, 9u}) {
      uint32_t value = 0;
      ASSERT_TRUE(SystemRandom::Fill32(&value));
      EXPECT_EQ(value, expected);
    }
  }
  {
    const ScopedRandomSource constant([] { return 5u; });
    uint32_t value = 0;
    ASSERT_TRUE(SystemRandom::Fill32(&value));
    EXPECT_EQ(value, 5u);
  }
  // Eight draws that all gave 5 would be the constant source left installed.
  std::set<uint32_t> drawn;
  for (int i = 0; i < 8; ++i) {
    uint32_t value = 0;
    ASSERT_TRUE(SystemRandom::Fill32(&value));
    drawn.insert(value);
  }
  EXPECT_NE(drawn, std::set<uint32_t>{5u});
}

}  // namespace
}  // namespace platform
