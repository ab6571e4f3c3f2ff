// The password cipher with the server's fixed parameters. These four values
// are the single definition shared by the server and the operator tool
// tools/dbpwcrypt; changing any of them makes every encoded password in every
// character.config.txt unreadable. The alphabet holds neither blanks nor '/',
// so an encoded value is always one word of a configuration line.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/crypt/NStringCrypt.h"

class CStringCrypt : public NStringCrypt {
 public:
  static constexpr std::string_view kAlphabet = "K7mQ2xT9bR4wZ8nHc";  // 17 distinct characters
  static constexpr uint32_t kSeed = 0x2F6B9D13u;
  static constexpr uint32_t kMultiplier = 1103515245u;
  static constexpr uint32_t kIncrement = 12345u;

  CStringCrypt() : NStringCrypt(std::string(kAlphabet), kSeed, kMultiplier, kIncrement) {}
};
