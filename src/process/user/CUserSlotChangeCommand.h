// The slot-change command of the client protocol: a character moves to an
// empty slot or swaps slots with another, after which the client fetches the
// list again. Stateless: it works on the CUserProcess it is given, on the
// process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/ClientCharacterEditPackets.h"

class CUserCommandTable;
class CUserProcess;

class CUserSlotChangeCommand {
 public:
  // Adds the family's packets to the dispatch table.
  static void AddTo(CUserCommandTable& table);

  // HEADER_CH_CHANGE_CHARACTER_SLOT.
  static bool ChangeSlot(CUserProcess& user,
                         const protocol::HEADER_CH_CHANGE_CHARACTER_SLOT& request);
};
