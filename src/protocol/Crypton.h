// The block cipher Crypton, version 1.0: 128-bit blocks, 12 rounds, keys of
// up to 256 bits (shorter keys are padded with zero bytes). Clients encipher
// the character-password blocks with it and the server deciphers them, so
// both must use the same key. An instance holds one key schedule; it is
// immutable after construction and safe to use from any thread. The S-boxes
// are built once, on first use, for the whole process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace protocol {

class Crypton {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kMaxKeySize = 32;
  using Block = std::array<uint8_t, kBlockSize>;

  // REQUIRES: key_length <= kMaxKeySize (longer keys are cut to it).
  Crypton(const uint8_t* key, size_t key_length);

  Block Encrypt(const Block& plain) const;
  Block Decrypt(const Block& cipher) const;

 private:
  static constexpr int kRounds = 12;
  // Four words per round key; word r holds row r of the state, byte c of
  // the word being column c.
  using Words = std::array<uint32_t, 4>;

  std::array<Words, kRounds + 1> round_keys_;
};

}  // namespace protocol
