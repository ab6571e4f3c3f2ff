// Little-endian write cursor into a caller's buffer. It never writes past
// `capacity`: a write that does not fit writes nothing, and from then on
// Ok() is false and every later write is dropped, so a packet is either
// complete or reported broken. Used on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

class PacketWriter {
 public:
  // REQUIRES: buffer points to at least `capacity` writable bytes (or capacity is 0).
  PacketWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Bytes(const void* data, size_t n);
  void Zeros(size_t n);
  // A text field of `width` bytes: at most width - 1 bytes of `text` (up to
  // its terminator), then zeros, so the field always ends with a zero byte.
  // A null text writes zeros.
  void FixedText(const char* text, size_t width);
  // Overwrites 2 already-written bytes at `offset` (a variable packet's
  // total length at offset 2 once the body is written).
  void PatchU16(size_t offset, uint16_t v);
  // Marks the packet broken (an encoder that cannot produce a valid packet).
  void Fail() { ok_ = false; }

  size_t Size() const { return size_; }
  bool Ok() const { return ok_; }

 private:
  // Pointer to n writable bytes at the end, or null (and failed) when they
  // do not fit.
  uint8_t* Grow(size_t n);

  uint8_t* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace protocol
