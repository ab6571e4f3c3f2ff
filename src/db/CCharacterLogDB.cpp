#include "db/CCharacterLogDB.h"

#include "db/CopyBounded.h"

#include <cstdio>
#include <cstring>

#include "db/DBStatementLog.h"
#include "framework/odbc/NODBCCall.h"

DBStatus CCharacterLogDB::DeleteCharLog(int32_t gid, int32_t aid, const char* name,
                                    uint32_t client_ip) {
  NODBCCall handler("characterlog");
  int32_t character = gid;
  int32_t account = aid;
  char name_text[24] = {0};
  if (name != nullptr) CopyBounded(name_text, name, sizeof name_text - 1);
  char address[24];
  std::snprintf(address, sizeof address, "%u.%u.%u.%u", client_ip & 0xFFu,
                (client_ip >> 8) & 0xFFu, (client_ip >> 16) & 0xFFu, (client_ip >> 24) & 0xFFu);
  DBLength name_length = kDBNullTerminated;
  DBLength address_length = kDBNullTerminated;
  handler.BindInput(1, &character);
  handler.BindInput(2, &account);
  handler.BindInputText(3, name_text, 24, &name_length);
  handler.BindInputText(4, address, 24, &address_length);
  if (!handler.BindRequestId(5)) return DBStatus::Error();
  const DBOutcome outcome = handler.Execute("{call deleteCharLog( ?, ?, ?, ?, ? )}").outcome();
  if (outcome == DBOutcome::kError) {
    LogStatementFailure(handler, "CharacterLogDB.cpp", __LINE__, "deleteCharLog GID(%d)", gid);
  }
  return DBStatus::Of(outcome);
}
