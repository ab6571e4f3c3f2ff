/*
 * Converts between dotted text and the packed integer, so 0x0100007F prints as 127.0.0.1.
 */
#include "framework/network/NIPAddr.h"

#include <cstdio>

#include "framework/platform/Socket.h"

NIPAddr::NIPAddr(const char* text) : address_(platform::Socket::AddressFromText(text)) {}

const char* NIPAddr::ToString() const {
  thread_local char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", address_ & 0xFFu, (address_ >> 8) & 0xFFu,
                (address_ >> 16) & 0xFFu, (address_ >> 24) & 0xFFu);
  return buffer;
}
