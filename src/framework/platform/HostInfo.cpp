/*
 * Asks the system for the host name and the resolver for IPv4 addresses, handing results and error
 * codes back through pointers.
 */
#include "framework/platform/HostInfo.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

bool HostInfo::GetHostName(std::string* name, int* error) {
  char buffer[256] = {};
  // The byte held back stays zero, so the name is terminated even if it was cut.
  if (gethostname(buffer, sizeof buffer - 1) != 0) {
    *error = errno;
    return false;
  }
  *name = buffer;
  *error = 0;
  return true;
}

bool HostInfo::ResolveIPv4(const std::string& name, std::vector<uint32_t>* addresses,
                           int* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int result = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (result != 0) {
    *error = result;
    return false;
  }
  // Cleared only after success: a failed lookup leaves the caller's list unchanged.
  addresses->clear();
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    const auto* sa = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    const uint32_t address = sa->sin_addr.s_addr;
    if (std::find(addresses->begin(), addresses->end(), address) == addresses->end()) {
      addresses->push_back(address);
    }
  }
  freeaddrinfo(list);
  *error = 0;
  return true;
}

}  // namespace platform
