/*
 * Carries one character creation from the thread that fills it to the thread that writes it as a
 * database row. Fill copies its arguments into the object, so Execute needs nothing from the
 * caller later. Execute binds local copies of those fields, runs the procedure once and logs a
 * failure.
 */
#include "db/AsyncDBLog/work/CAsyncDBLog_CharacterCreate.h"

#include "db/CopyBounded.h"

#include <cstdio>
#include <cstring>

#include "db/DBStatementLog.h"
#include "framework/odbc/NODBCCall.h"

void CAsyncDBLog_CharacterCreate::Fill(int64_t now, int32_t aid, int32_t gid, const char* name,
                                       uint32_t client_ip) {
  SetSerializationKey(now);
  aid_ = aid;
  gid_ = gid;
  // Works are reused and Reset clears nothing, so this wipes the previous name; the last byte
  // stays zero as terminator, and a null name leaves an empty text.
  std::memset(name_, 0, sizeof name_);
  if (name != nullptr) CopyBounded(name_, name, sizeof name_ - 1);
  client_ip_ = client_ip;
}

bool CAsyncDBLog_CharacterCreate::Execute() {
  NODBCCall handler("characterlog");
  // The log keeps the low 32 bits of the time; the database reads them unsigned.
  int32_t time = static_cast<int32_t>(static_cast<uint32_t>(GetSerializationKey()));
  int32_t account = aid_;
  int32_t character = gid_;
  char name[25];
  std::memcpy(name, name_, sizeof name);
  char address[24];
  // The lowest byte prints first: 0x0100007F becomes 127.0.0.1.
  std::snprintf(address, sizeof address, "%u.%u.%u.%u", client_ip_ & 0xFFu,
                (client_ip_ >> 8) & 0xFFu, (client_ip_ >> 16) & 0xFFu, (client_ip_ >> 24) & 0xFFu);
  DBLength name_length = kDBNullTerminated;
  DBLength address_length = kDBNullTerminated;
  handler.BindInput(1, &time);
  handler.BindInput(2, &account);
  handler.BindInput(3, &character);
  handler.BindInputText(4, name, 24, &name_length);
  handler.BindInputText(5, address, 24, &address_length);
  // Without a request id the procedure is not run, and the error takes the same logging path
  // below.
  const DBStatus written = handler.BindRequestId(6)
                               ? handler.Execute("{call usp_character_create( ?, ?, ?, ?, ?, ? )}")
                               : DBStatus::Error();
  if (written.IsError()) {
    LogStatementFailure(handler, "AsyncDBLog/work/CAsyncDBLog_CharacterCreate.cpp", __LINE__,
                        "usp_character_create GID(%d)", gid_);
  }
  return false;
}
