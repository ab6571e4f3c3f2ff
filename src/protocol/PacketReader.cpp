/*
 * Integer reads claim their bytes through Take, then build the value lowest byte first, so the
 * result depends on neither host byte order nor alignment.
 */
#include "protocol/PacketReader.h"

#include <bit>
#include <cstring>

namespace protocol {

bool PacketReader::Take(size_t n) {
  // offset_ never passes length_, so this subtraction cannot wrap, while offset_ + n could for a
  // huge n.
  if (ok_ && n <= length_ - offset_) return true;
  ok_ = false;
  offset_ = length_;
  return false;
}

uint8_t PacketReader::U8() {
  if (!Take(1)) return 0;
  return data_[offset_++];
}

uint16_t PacketReader::U16() {
  if (!Take(2)) return 0;
  const uint8_t* p = data_ + offset_;
  offset_ += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t PacketReader::U32() {
  if (!Take(4)) return 0;
  const uint8_t* p = data_ + offset_;
  offset_ += 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float PacketReader::F32() { return std::bit_cast<float>(U32()); }

void PacketReader::Bytes(void* out, size_t n) {
  // Keeps null pointers away from memset and memcpy when there is nothing to copy.
  if (n == 0) return;
  if (!Take(n)) {
    std::memset(out, 0, n);
    return;
  }
  std::memcpy(out, data_ + offset_, n);
  offset_ += n;
}

void PacketReader::Skip(size_t n) {
  if (Take(n)) offset_ += n;
}

}  // namespace protocol
