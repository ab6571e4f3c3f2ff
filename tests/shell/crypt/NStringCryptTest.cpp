/*
 * Checks the password coding in both directions, with three encoded characters standing for one
 * byte. Decode returns success and hands back either the plain text or an error through its
 * arguments. The round trip ties Encode to Decode, while the known value also catches a change
 * made to both at once.
 */
#include "shell/crypt/NStringCrypt.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shell/crypt/CStringCrypt.h"

namespace {

TEST(NStringCryptTest, DecodesAndFails) {
  const CStringCrypt crypt;
  const std::string one_byte = crypt.Encode("A");
  struct Case {
    const char* name;
    std::string encoded;
    bool ok;
    std::string plain;
  };
  // The length test counts raw characters, foreign ones included: "!!!@@@" has six and passes,
  // though no digit is left to decode.
  const Case cases[] = {
      {"seven characters: radix error before any lookup", "!!!!!!!", false, ""},
      {"six characters with a foreign one: the two leftover digits are ignored",
       one_byte + "K7!", true, "A"},
      {"empty value: empty password", "", true, ""},
      {"nothing from the alphabet", "!!!@@@", true, ""},
      // Pins the parameters: every configuration file in use depends on them.
      {"known value", "KQbKQZKmKK7wK7RK99KTb", true, "hunter2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty, so an empty result proves that Decode cleared it.
    std::string plain = "untouched";
    std::string error;
    EXPECT_EQ(crypt.Decode(c.encoded, plain, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(plain, c.plain);
    } else {
      EXPECT_EQ(error, "radix error");
    }
  }
}

// The places are worth 256, 16 and 1, so "00g" is 16 and "0g0" is 256.
TEST(NStringCryptTest, TheHighestDigitTakesPartInTheValue) {
  // Radix 16 with 17 characters: digit 16 is legal in encoded text.
  const NStringCrypt crypt("0123456789abcdefg", 0, 1, 0);  // state stays 0: no mixing
  std::string plain;
  std::string error;
  ASSERT_TRUE(crypt.Decode("00g0g0", plain, error));
  EXPECT_EQ(plain, std::string("\x10\x00", 2));  // 16, then (16 x 16) & 0xFF
}

TEST(NStringCryptTest, EveryByteRoundTrips) {
  const CStringCrypt crypt;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // The doubled text puts each byte value at two different positions.
  const std::string encoded = crypt.Encode(all + all);
  EXPECT_EQ(encoded.size(), 3u * 512u);
  std::string plain;
  std::string error;
  ASSERT_TRUE(crypt.Decode(encoded, plain, error));
  EXPECT_EQ(plain, all + all);
}

// A repeated character would make the digit lookup ambiguous; a blank or "//" would break the
// value apart in the configuration file.
TEST(NStringCryptTest, AlphabetFitsAConfigurationWord) {
  const std::string_view alphabet = CStringCrypt::kAlphabet;
  EXPECT_EQ(alphabet.size(), 17u);
  EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 17u);
  EXPECT_EQ(alphabet.find_first_of(" \t\r\n/"), std::string_view::npos);
}

}  // namespace
