// Little-endian read cursor over one framed packet. It borrows the bytes and
// never reads outside [data, data + length): a read that does not fit yields
// zero (Bytes zero-fills its output), consumes the rest of the packet and
// leaves Ok() false for good. A value type used on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

class PacketReader {
 public:
  // REQUIRES: data points to at least `length` readable bytes (or length is 0).
  PacketReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  void Bytes(void* out, size_t n);
  void Skip(size_t n);
  // Marks the packet malformed (a decoder that found a bad value); later
  // reads fail too.
  void Fail() {
    ok_ = false;
    offset_ = length_;
  }

  size_t Offset() const { return offset_; }
  size_t Remaining() const { return length_ - offset_; }
  // False once any read or skip ran past the end.
  bool Ok() const { return ok_; }

 private:
  // Whether n more bytes fit; on failure marks the reader failed and
  // exhausted, so later reads fail too.
  bool Take(size_t n);

  const uint8_t* data_;
  size_t length_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace protocol
