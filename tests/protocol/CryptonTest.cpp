/*
 * Checks the block cipher in both directions against known triples of key, plain text and cipher
 * text. The triples are kept as hex strings; Hex() turns a string into bytes, and BlockOf() puts
 * such bytes into the fixed-size block that the cipher takes. For each triple a new cipher is
 * built from the key, then the plain text is enciphered and the cipher text deciphered
 * independently of each other. The key length is taken from the string, so 32, 48 and 64 digits
 * select 128-, 192- and 256-bit keys.
 */
#include "protocol/Crypton.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Two digits make one byte, so "eb19" gives EB 19. The text must be plain digits, without the
// spaces and bars used in the packet tests. Writing the bound as i + 1 < size keeps an empty text
// from wrapping around and leaves out a single digit at the end.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The copy has no bound of its own, so the text must not describe more bytes than a block holds. A
// shorter text is allowed: the block starts out zeroed and its tail stays zero.
protocol::Crypton::Block BlockOf(const std::string& text) {
  const std::vector<uint8_t> bytes = Hex(text);
  protocol::Crypton::Block block{};
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

// The published Crypton 1.0 vectors (256-, 128- and 192-bit keys); a
// version-0.5 cipher, a wrong byte order or a key taken as all zeros fails
// every row but the first.
TEST(CryptonTest, EnciphersAndDeciphersThePublishedVectors) {
  // A short key behaves as if zeros followed it, so the all-zero keys of 128 and 256 bits share a
  // result, as do the two keys starting with 80. The keys made of ff do not: the short one ends in
  // zeros, the long one in ff, and their results differ.
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "00000000000000000000000000000000", "eb195fb347aef6beb7542c635e7421fc"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "000102030405060708090a0b0c0d0e0f", "11c5088c50f36307386e6b76bd127c67"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
       "101112131415161718191a1b1c1d1e1f", "6cb522538e44fd52fd3d22970e774091"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "ddfa648f2c1de671a4d974486c5edb32"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00000000000000000000000000000000", "c02fe4a361840af78b7ef014936fa9f6"},
      {"8000000000000000000000000000000000000000000000000000000000000000",
       "00000000000000000000000000000000", "c4daa9a4f775fec8877464f14815804e"},
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "80000000000000000000000000000000", "01932f4c2e400970f8abfd745974d333"},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "ffffffffffffffffffffffffffffffff", "fbef852e46df8e912b1d4af8c01308b0"},
      {"00000000000000000000000000000000", "00000000000000000000000000000000",
       "eb195fb347aef6beb7542c635e7421fc"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "973ed7133c4ac64e3ed9f9ee8e2487c2"},
      {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f",
       "cf7765084dbdb10363267adf33cf8bdf"},
      {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
       "acf88f6be1548928ba875ef0820699da"},
      {"80000000000000000000000000000000", "00000000000000000000000000000000",
       "c4daa9a4f775fec8877464f14815804e"},
      {"ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff",
       "71764bf27a3eaa70495b66e0b5e7f71c"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "1a4dd8e16763bdf12258e212cb6fe902"},
      // A 128-bit key is the 256-bit key padded with zero bytes.
      {"000102030405060708090a0b0c0d0e0f00000000000000000000000000000000",
       "00112233445566778899aabbccddeeff", "973ed7133c4ac64e3ed9f9ee8e2487c2"},
  };
  for (const auto& v : vectors) {
    const std::vector<uint8_t> key = Hex(v.key);
    // The key is fixed at construction, hence one cipher per row. The size is passed in bytes, not
    // in digits or bits: 48 digits become 24.
    const protocol::Crypton cipher(key.data(), key.size());
    // A mismatch is recorded without ending the loop, so one run reports every failing row, and
    // the key and text printed with it identify the row.
    EXPECT_EQ(cipher.Encrypt(BlockOf(v.plain)), BlockOf(v.cipher)) << v.key << " " << v.plain;
    // The server deciphers: checked on the vectors themselves, since a wrong
    // cipher that is its own inverse would pass a round trip.
    EXPECT_EQ(cipher.Decrypt(BlockOf(v.cipher)), BlockOf(v.plain)) << v.key << " " << v.cipher;
  }
}

}  // namespace
