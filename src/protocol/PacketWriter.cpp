/*
 * Writes reserve their room through Grow before storing anything, so each value goes in whole or
 * not at all.
 */
#include "protocol/PacketWriter.h"

#include <bit>
#include <cstring>

namespace protocol {

uint8_t* PacketWriter::Grow(size_t n) {
  // size_ never exceeds capacity_, so the subtraction cannot wrap: with capacity 8 and size 6, n =
  // 3 is refused and size_ stays 6.
  if (!ok_ || n > capacity_ - size_) {
    ok_ = false;
    return nullptr;
  }
  uint8_t* at = buffer_ + size_;
  size_ += n;
  return at;
}

void PacketWriter::U8(uint8_t v) {
  if (uint8_t* p = Grow(1)) p[0] = v;
}

void PacketWriter::U16(uint16_t v) {
  if (uint8_t* p = Grow(2)) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}

void PacketWriter::U32(uint32_t v) {
  if (uint8_t* p = Grow(4)) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

void PacketWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }

void PacketWriter::Bytes(const void* data, size_t n) {
  if (n == 0) return;
  if (uint8_t* p = Grow(n)) std::memcpy(p, data, n);
}

void PacketWriter::Zeros(size_t n) {
  if (n == 0) return;
  if (uint8_t* p = Grow(n)) std::memset(p, 0, n);
}

void PacketWriter::FixedText(const char* text, size_t width) {
  if (width == 0) return;
  uint8_t* p = Grow(width);
  if (p == nullptr) return;
  std::memset(p, 0, width);
  if (text == nullptr) return;
  // The bound is tested before the byte: for width 24 the last one read is text[22], so a full
  // field needs no terminator.
  size_t n = 0;
  while (n + 1 < width && text[n] != '\0') ++n;
  std::memcpy(p, text, n);
}

void PacketWriter::PatchU16(size_t offset, uint16_t v) {
  // The offset is checked first so that size_ - offset cannot wrap.
  if (!ok_ || offset > size_ || size_ - offset < 2) {
    ok_ = false;
    return;
  }
  buffer_[offset] = static_cast<uint8_t>(v);
  buffer_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace protocol
