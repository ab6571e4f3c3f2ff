// The machine's host name and the IPv4 addresses it resolves to, in the order
// the resolver lists them. Addresses are in network byte order. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class HostInfo {
 public:
  // False with *error (errno) when the name cannot be read.
  static bool GetHostName(std::string* name, int* error);
  // IPv4 addresses of `name`, duplicates removed, first occurrence kept.
  // False with *error (a getaddrinfo code) when the name does not resolve.
  static bool ResolveIPv4(const std::string& name, std::vector<uint32_t>* addresses, int* error);
};

}  // namespace platform
