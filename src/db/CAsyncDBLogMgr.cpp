/*
 * Starts the log threads and queues character-creation rows for them, taking each work object from
 * a named pool.
 */
#include "db/CAsyncDBLogMgr.h"

#include <utility>

#include "db/DBTimestamp.h"
#include "framework/core/NAsyncWorkPtr.h"

CAsyncDBLogMgr::~CAsyncDBLogMgr() { Shutdown(); }

StartupResult CAsyncDBLogMgr::Start() {
  if (!StartThreads()) return STARTUP_FAIL("InstanceCAsyncDBLogMgr()->Start()");
  return StartupResult::Good();
}

bool CAsyncDBLogMgr::LogCharacterCreate(int32_t aid, int32_t gid, const char* name,
                                        uint32_t client_ip) {
  NAsyncWorkPtr work(&pools_, CAsyncDBLog_CharacterCreate::kPoolName);
  if (!work) return false;
  // The cast holds as long as the pool of that name makes this type.
  static_cast<CAsyncDBLog_CharacterCreate*>(work.get())
      ->Fill(DBNowSeconds(), aid, gid, name, client_ip);
  Request(std::move(work));
  return true;
}
