// The rename command of the client protocol: the name filter, the database's
// rename, the renamed character's record sent again, every zone server told,
// and a line in the day's rename log. Stateless: it works on the CUserProcess
// it is given, on the process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/ClientCharacterEditPackets.h"

class ClientRoutes;
class CUserProcess;

class CUserRenameCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_CH_CHANGE_CHARNAME.
  static bool Rename(CUserProcess& user, const protocol::HEADER_CH_CHANGE_CHARNAME& request);
};
