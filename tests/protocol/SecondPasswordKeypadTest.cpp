// The keypad every client shares with the server: layouts and codes for seeds
// and key positions worked out by hand from the generator's definition.
#include "protocol/SecondPasswordKeypad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using protocol::KeyPositions;
using protocol::SecondPasswordKeypad;

std::string Text(const SecondPasswordKeypad::Code& code) { return std::string(code.data()); }

TEST(SecondPasswordKeypadTest, SeedsAndKeysDecodeToTheDigitsWorkedOutByHand) {
  struct Case {
    uint32_t seed;
    const char* layout;  // the digit on keys 0 to 9
    KeyPositions keys;
    const char* code;
  };
  const Case cases[] = {
      {1, "4671580392", {0, 1, 2, 3}, "4671"},  // the first four keys
      {1, "4671580392", {9, 9, 0, 5}, "2248"},  // a key pressed twice
      {12345, "5270813496", {3, 1, 4, 1}, "0282"},
      {0xFFFFFFFFu, "8604512397", {0, 1, 2, 3}, "8604"},
      {0x80000000u, "0415396278", {7, 6, 5, 4}, "2693"},
      {2718281828u, "0749125836", {2, 7, 1, 8}, "4873"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    const auto layout = SecondPasswordKeypad::Layout(c.seed);
    EXPECT_EQ(std::string(layout.begin(), layout.end()), c.layout);
    const auto code = SecondPasswordKeypad::Decode(c.seed, c.keys);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(Text(*code), c.code);
    EXPECT_EQ(code->back(), '\0');
    // A client pressing the code's digits sends the same keys back (the
    // twice-pressed key included).
    EXPECT_EQ(SecondPasswordKeypad::Encode(c.seed, c.code), c.keys);
  }
}

TEST(SecondPasswordKeypadTest, EverySeedLaysOutEachDigitOnce) {
  for (uint32_t seed : {1u, 2u, 3u, 1000u, 0x7FFFFFFFu, 0xDEADBEEFu}) {
    auto layout = SecondPasswordKeypad::Layout(seed);
    std::sort(layout.begin(), layout.end());
    EXPECT_EQ(std::string(layout.begin(), layout.end()), "0123456789") << "seed " << seed;
  }
}

TEST(SecondPasswordKeypadTest, NothingDecodesWithoutASeedOrWithAKeyBeyondTheKeypad) {
  struct Case {
    const char* what;
    uint32_t seed;
    KeyPositions keys;
  };
  const Case cases[] = {
      {"seed 0", 0, {0, 1, 2, 3}},
      {"key 10", 1, {0, 1, 2, 10}},
      {"key 255", 1, {255, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SecondPasswordKeypad::Decode(c.seed, c.keys).has_value()) << c.what;
  }
  EXPECT_FALSE(SecondPasswordKeypad::Encode(0, "1357").has_value());
  EXPECT_FALSE(SecondPasswordKeypad::Encode(1, "135").has_value());
  EXPECT_FALSE(SecondPasswordKeypad::Encode(1, "13a7").has_value());
}

}  // namespace
