/*
 * Turns bytes into three-character groups and back, XORing each byte with the low byte of a
 * generator's next number. Encode and Decode each start a fresh generator from the stored seed, so
 * the same text gives the same result on every call. Both must draw exactly one number per byte,
 * in order, or everything after the slip decodes wrongly.
 */
#include "shell/crypt/NStringCrypt.h"

#include <utility>
#include <vector>

#include "shell/crypt/CStringModulatorPseudoRandom.h"

NStringCrypt::NStringCrypt(std::string alphabet, uint32_t seed, uint32_t multiplier,
                           uint32_t increment)
    : alphabet_(std::move(alphabet)), seed_(seed), multiplier_(multiplier), increment_(increment) {}

int NStringCrypt::DigitOf(char c) const {
  const size_t at = alphabet_.find(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool NStringCrypt::Decode(std::string_view encoded, std::string& plain,
                          std::string& error) const {
  // The length is checked before foreign characters are dropped, so they count here; on failure
  // plain is left as it was.
  if (encoded.size() % 3 != 0) {
    error = "radix error";
    return false;
  }
  std::vector<uint32_t> digits;
  digits.reserve(encoded.size());
  for (const char c : encoded) {
    const int digit = DigitOf(c);
    if (digit >= 0) digits.push_back(static_cast<uint32_t>(digit));
  }
  // An empty alphabet yields no digits, so the radix of 0 is never used.
  const uint32_t radix = alphabet_.empty() ? 0 : static_cast<uint32_t>(alphabet_.size() - 1);
  CStringModulatorPseudoRandom random(seed_, multiplier_, increment_);
  plain.clear();
  for (size_t i = 0; i + 3 <= digits.size(); i += 3) {
    const uint32_t value = (digits[i] * radix + digits[i + 1]) * radix + digits[i + 2];
    plain.push_back(static_cast<char>((value ^ random.Next()) & 0xFF));
  }
  return true;
}

std::string NStringCrypt::Encode(std::string_view plain) const {
  const uint32_t radix = static_cast<uint32_t>(alphabet_.size() - 1);
  CStringModulatorPseudoRandom random(seed_, multiplier_, increment_);
  std::string encoded;
  encoded.reserve(plain.size() * 3);
  for (const char c : plain) {
    // A byte fits in three digits of base radix (radix >= 7 holds 0..255).
    const uint32_t value = (static_cast<uint8_t>(c) ^ random.Next()) & 0xFF;
    // With a 17-character alphabet the radix is 16: 200 is written as digits 0, 12 and 8, and
    // Decode gets (0 * 16 + 12) * 16 + 8 = 200.
    encoded.push_back(alphabet_[value / (radix * radix)]);
    encoded.push_back(alphabet_[value / radix % radix]);
    encoded.push_back(alphabet_[value % radix]);
  }
  return encoded;
}
