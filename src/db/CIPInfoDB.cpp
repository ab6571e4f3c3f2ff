#include "db/CIPInfoDB.h"

#include "db/CopyBounded.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "db/CMapInfoList.h"
#include "db/DBStatementLog.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCSessionHandler.h"

bool CIPInfoDB::LoadMapInfo() {
  NODBCSessionHandler handler("ipinfo");
  handler.AllowRepeat();
  const DBOutcome executed = ClassifyDBResult(handler.ExecDirect("SELECT * FROM MapInfo"));
  if (executed == DBOutcome::kNoData) return true;
  if (executed == DBOutcome::kError) {
    LogStatementFailure(handler, SourceFileName(__FILE__), __LINE__, "SELECT * FROM MapInfo");
    return false;
  }
  SQLINTEGER zsid = 0;
  char name[50];
  SQLINTEGER column3 = 0;
  SQLINTEGER type = 0;
  // With an indicator a NULL column leaves its cleared buffer as it is.
  SQLLEN indicators[4];
  handler.BindCol(1, SQL_C_SLONG, &zsid, 0, &indicators[0]);
  handler.BindCol(2, SQL_C_CHAR, name, sizeof name, &indicators[1]);
  handler.BindCol(3, SQL_C_SLONG, &column3, 0, &indicators[2]);
  handler.BindCol(4, SQL_C_SLONG, &type, 0, &indicators[3]);
  for (;;) {
    zsid = column3 = type = 0;
    std::memset(name, 0, sizeof name);
    const DBOutcome fetched = ClassifyDBResult(handler.Fetch());
    if (fetched == DBOutcome::kNoData) return true;
    if (fetched == DBOutcome::kError) {
      LogStatementFailure(handler, SourceFileName(__FILE__), __LINE__, "SELECT * FROM MapInfo");
      return false;
    }
    MAPINFO entry{};
    entry.ZSID = zsid;
    CopyBounded(entry.mapName, name, sizeof entry.mapName - 1);
    entry.column3 = column3;
    entry.type = type;
    InstanceCMapInfoList().Append(entry);
  }
}
