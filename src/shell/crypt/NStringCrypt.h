// The reversible text cipher of the database passwords in character.config.txt:
// each byte is mixed with the low byte of a pseudo-random sequence and written
// as three digits of an alphabet. It hides a password from a casual reader of
// the file; it is no protection against anyone who has the program. A value
// type; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class NStringCrypt {
 public:
  NStringCrypt(std::string alphabet, uint32_t seed, uint32_t multiplier, uint32_t increment);
  virtual ~NStringCrypt() = default;

  // Decodes `encoded` into `plain`. False with `error` ("radix error") when the
  // length is not a multiple of 3. Characters outside the alphabet are skipped
  // and digits after the last whole group of three are ignored.
  bool Decode(std::string_view encoded, std::string& plain, std::string& error) const;
  // The encoded form of `plain`: three alphabet characters per byte.
  std::string Encode(std::string_view plain) const;

 private:
  // Digit value of a character, or -1 when it is not in the alphabet.
  int DigitOf(char c) const;

  std::string alphabet_;
  uint32_t seed_;
  uint32_t multiplier_;
  uint32_t increment_;
};
