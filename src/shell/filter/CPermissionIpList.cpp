/*
 * Checks a client address by writing it as dotted text, lowest byte first, and looking that text
 * up as a key.
 */
#include "shell/filter/CPermissionIpList.h"

#include <cstdio>

CPermissionIpList& InstanceCPermissionIpList() {
  static CPermissionIpList list;
  return list;
}

bool CPermissionIpList::IsListed(uint32_t address) const {
  return Get(DottedAddress(address)).has_value();
}

std::string CPermissionIpList::DottedAddress(uint32_t address) {
  // The longest form has 15 characters; the 16th holds the terminating zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address & 0xFF),
                static_cast<int>((address >> 8) & 0xFF), static_cast<int>((address >> 16) & 0xFF),
                static_cast<int>(address >> 24));
  return text;
}
