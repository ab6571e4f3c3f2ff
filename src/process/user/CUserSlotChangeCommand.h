// The slot-change command of the client protocol: a character moves to an
// empty slot or swaps slots with another, after which the client fetches the
// list again. Stateless: it works on the CUserProcess it is given, on the
// process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/ClientCharacterEditPackets.h"

class ClientRoutes;
class CUserProcess;

class CUserSlotChangeCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_CH_CHANGE_CHARACTER_SLOT.
  static bool ChangeSlot(CUserProcess& user,
                         const protocol::HEADER_CH_CHANGE_CHARACTER_SLOT& request);
};
