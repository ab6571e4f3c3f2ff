#include "db/CIPInfoDB.h"

#include "db/CopyBounded.h"

#include <cstring>

#include "db/CMapInfoList.h"
#include "db/DBStatementLog.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCCall.h"

DBStatus CIPInfoDB::LoadMapInfo() {
  NODBCCall handler("ipinfo");
  handler.AllowRepeat();
  const DBOutcome executed = handler.Execute("SELECT * FROM MapInfo").outcome();
  if (executed == DBOutcome::kNoData) return DBStatus::Success();
  if (executed == DBOutcome::kError) {
    LogStatementFailure(handler, SourceFileName(__FILE__), __LINE__, "SELECT * FROM MapInfo");
    return DBStatus::Error();
  }
  int32_t zsid = 0;
  char name[50];
  int32_t column3 = 0;
  int32_t type = 0;
  // With an indicator a NULL column leaves its cleared buffer as it is.
  DBLength indicators[4];
  handler.BindColumn(1, &zsid, &indicators[0]);
  handler.BindColumn(2, name, sizeof name, &indicators[1]);
  handler.BindColumn(3, &column3, &indicators[2]);
  handler.BindColumn(4, &type, &indicators[3]);
  for (;;) {
    zsid = column3 = type = 0;
    std::memset(name, 0, sizeof name);
    const DBOutcome fetched = handler.Fetch().outcome();
    if (fetched == DBOutcome::kNoData) return DBStatus::Success();
    if (fetched == DBOutcome::kError) {
      LogStatementFailure(handler, SourceFileName(__FILE__), __LINE__, "SELECT * FROM MapInfo");
      return DBStatus::Error();
    }
    MAPINFO entry{};
    entry.ZSID = zsid;
    CopyBounded(entry.mapName, name, sizeof entry.mapName - 1);
    entry.column3 = column3;
    entry.type = type;
    InstanceCMapInfoList().Append(entry);
  }
}
