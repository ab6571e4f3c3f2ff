// An IPv4 address as the server carries it: network byte order in a uint32_t,
// so the first octet of the dotted form is the lowest byte. A value type;
// ToString() is safe from any thread (each thread has its own buffer).
#pragma once

#include <cstdint>
#include <string>

class NIPAddr {
 public:
  NIPAddr() = default;
  explicit NIPAddr(uint32_t address) : address_(address) {}
  // Dotted text; text that is not an address gives 0xFFFFFFFF.
  explicit NIPAddr(const char* text);
  virtual ~NIPAddr() = default;
  NIPAddr(const NIPAddr&) = default;
  NIPAddr& operator=(const NIPAddr&) = default;

  uint32_t GetAddress() const { return address_; }
  // The dotted form in a buffer of the calling thread, valid until that
  // thread formats its next address.
  const char* ToString() const;

 private:
  uint32_t address_ = 0;
};
