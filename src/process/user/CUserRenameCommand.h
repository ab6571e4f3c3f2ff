// The rename command of the client protocol: the name filter, the database's
// rename, the renamed character's record sent again, every zone server told,
// and a line in the day's rename log. Stateless: it works on the CUserProcess
// it is given, on the process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/ClientCharacterEditPackets.h"

class CUserCommandTable;
class CUserProcess;

class CUserRenameCommand {
 public:
  // Adds the family's packets to the dispatch table.
  static void AddTo(CUserCommandTable& table);

  // HEADER_CH_CHANGE_CHARNAME.
  static bool Rename(CUserProcess& user, const protocol::HEADER_CH_CHANGE_CHARNAME& request);
};
