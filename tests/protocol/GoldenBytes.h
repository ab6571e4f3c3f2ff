// Helpers for the packet tests: byte vectors written by hand as hex, and the
// check that a hand-written packet decodes to the expected struct and that
// the struct encodes back to exactly those bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Packet.h"

namespace protocol_test {

using Bytes = std::vector<uint8_t>;

// "65 00 81 84" -> {0x65, 0x00, 0x81, 0x84}; blanks and '|' separate bytes.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) {
      if (c != ' ' && c != '|' && c != '\n') ADD_FAILURE() << "bad hex character '" << c << "'";
      if (high >= 0) ADD_FAILURE() << "odd hex digit in \"" << text << "\"";
      high = -1;
      continue;
    }
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + nibble));
      high = -1;
    }
  }
  if (high >= 0) ADD_FAILURE() << "odd hex digit in \"" << text << "\"";
  return out;
}

inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

// The ASCII bytes of `text`, zero-padded to `width`.
inline Bytes Text(std::string_view text, size_t width) {
  Bytes out(text.begin(), text.end());
  out.resize(width, 0);
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// n bytes 1, 2, 3, ... (mod 256): an opaque body whose order is checked.
inline Bytes Counting(size_t n, uint8_t first = 1) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// `bytes` decodes to `expected`, `expected` encodes to `bytes`, and every
// shorter prefix of `bytes` fails to decode.
template <class P>
void ExpectGolden(const Bytes& bytes, const P& expected) {
  P decoded;
  EXPECT_TRUE(protocol::DecodePacket(bytes.data(), bytes.size(), decoded));
  EXPECT_TRUE(decoded == expected) << "decoded fields differ";
  EXPECT_EQ(protocol::EncodePacket(expected), bytes);
  for (size_t n = 0; n < bytes.size(); ++n) {
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    P partial;
    EXPECT_FALSE(protocol::DecodePacket(prefix.data(), prefix.size(), partial)) << n << " bytes";
    protocol::PacketReader reader(prefix.data(), prefix.size());
    EXPECT_FALSE(partial.Decode(reader) && reader.Ok()) << n << " bytes, Decode alone";
  }
}

// `bytes` decodes to `expected` (for inputs Decode normalises, which
// therefore do not encode back to the same bytes).
template <class P>
void ExpectDecodes(const Bytes& bytes, const P& expected) {
  P decoded;
  ASSERT_TRUE(protocol::DecodePacket(bytes.data(), bytes.size(), decoded));
  EXPECT_TRUE(decoded == expected) << "decoded fields differ";
}

// Copies `text` into a fixed char field (the rest zero).
template <size_t N>
void SetText(char (&field)[N], std::string_view text) {
  std::fill(field, field + N, '\0');
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), N)),
            field);
}

// The opaque 155-byte record with bytes first, first + 1, ...
inline protocol::CharInfoWireBytes Record(uint8_t first) {
  protocol::CharInfoWireBytes record{};
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(first + i);
  return record;
}

inline Bytes RecordBytes(uint8_t first) { return Counting(protocol::kCharInfoWireSize, first); }

}  // namespace protocol_test
