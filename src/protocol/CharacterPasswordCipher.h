// The character-password blocks of HEADER_CH_CHARACTER_PASSWORD: each is a
// 16-byte Crypton block whose first 4 bytes, little-endian, carry a 32-bit
// value to which the client added the connection's seed. The key is shared
// with every client; kDefaultCharacterPasswordKey is the value both sides use
// unless the operator sets CHARACTER_PASSWORD_KEY (the README's protocol
// section). Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/Crypton.h"

namespace protocol {

using CharacterPasswordKey = std::array<uint8_t, Crypton::kMaxKeySize>;

inline constexpr CharacterPasswordKey kDefaultCharacterPasswordKey = {
    0x5a, 0x1f, 0x93, 0xc4, 0xe8, 0xd2, 0x07, 0x6b, 0xb3, 0xe9, 0x41, 0x5c, 0x72, 0xa8, 0xd6, 0x0f,
    0x19, 0xc4, 0xbe, 0x73, 0xa0, 0x5d, 0x28, 0xe6, 0xf7, 0x43, 0x0b, 0x9d, 0xc2, 0x68, 0x1a, 0x5e};

// Valid password values.
inline constexpr uint32_t kMinCharacterPassword = 400000000;
inline constexpr uint32_t kMaxCharacterPassword = 899999999;

// The value a client sends: `value` plus the seed, enciphered.
inline Crypton::Block EncipherPasswordValue(const Crypton& cipher, uint32_t value, uint32_t seed) {
  Crypton::Block block{};
  const uint32_t sent = value + seed;
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(sent >> (8 * i));
  return cipher.Encrypt(block);
}

// The 32-bit value at the start of a deciphered block (the seed not yet
// taken off).
inline uint32_t DecipherPasswordValue(const Crypton& cipher, const Crypton::Block& block) {
  const Crypton::Block plain = cipher.Decrypt(block);
  return static_cast<uint32_t>(plain[0]) | (static_cast<uint32_t>(plain[1]) << 8) |
         (static_cast<uint32_t>(plain[2]) << 16) | (static_cast<uint32_t>(plain[3]) << 24);
}

}  // namespace protocol
