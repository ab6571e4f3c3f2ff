// One packet on its way into a send queue, written in place: how many bytes to
// reserve for it and the function that writes it there (NStreamObject::Send).
// A view of the caller's object, valid while that object lives; used on the
// thread that sends.
#pragma once

#include <cstdint>
#include <cstring>

class NPacketEncoder {
 public:
  // Writes the packet into span[0, capacity) and returns its length: at most
  // `capacity`, 0 when it could not be written. `capacity` is Reserve().
  using WriteFn = int32_t (*)(const void* object, uint8_t* span, int32_t capacity);

  NPacketEncoder(int32_t reserve, const void* object, WriteFn write)
      : reserve_(reserve), object_(object), write_(write) {}

  // Bytes already encoded, copied as they are.
  static NPacketEncoder Copy(const void* bytes, int32_t length) {
    return NPacketEncoder(length, bytes, [](const void* object, uint8_t* span, int32_t capacity) {
      std::memcpy(span, object, static_cast<size_t>(capacity));
      return capacity;
    });
  }

  // Bytes to reserve: the packet's length, or more when it is known only
  // once written.
  int32_t Reserve() const { return reserve_; }
  int32_t Write(uint8_t* span, int32_t capacity) const { return write_(object_, span, capacity); }

 private:
  int32_t reserve_;
  const void* object_;
  WriteFn write_;
};
