// The client addresses admitted while the permission check is on
// (character.PermissionIpList.txt, one dotted address per line as a key), and
// the check's switch. The list is loaded on the main thread during start-up;
// the switch is flipped by the status window (main thread) and read by the
// process-manager thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "shell/config/CInfoScript.h"

class CPermissionIpList : public CInfoScript {
 public:
  static constexpr const char* kFileName = "character.PermissionIpList.txt";

  // True when the address (first octet in the lowest byte) is a key of the list.
  bool IsListed(uint32_t address) const;
  // The dotted form "%d.%d.%d.%d" of such an address.
  static std::string DottedAddress(uint32_t address);

  bool IsCheckOn() const { return check_on_.load(std::memory_order_relaxed); }
  void SetCheckOn(bool on) { check_on_.store(on, std::memory_order_relaxed); }

 private:
  std::atomic<bool> check_on_{false};
};

// The list of the process (created with it, filled by start-up).
CPermissionIpList& InstanceCPermissionIpList();
