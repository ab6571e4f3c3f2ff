#include "db/CCharSlotChange.h"

#include <sql.h>
#include <sqlext.h>

#include "db/DBStatementLog.h"
#include "framework/core/LogMacros.h"
#include "framework/odbc/NODBCSessionHandler.h"

namespace {

// The procedure's refusals.
constexpr int32_t kNoSuchCharacter = 0;
constexpr int32_t kSlotCountDiffers = -1;
constexpr int32_t kWrongAccount = -2;

}  // namespace

bool CCharSlotChange::ChangeSlot(int32_t aid, int32_t gid, int32_t target_gid,
                                 int32_t slot_count, int32_t from, int32_t to) {
  NODBCSessionHandler h("character");
  SQLINTEGER result = 0;
  SQLINTEGER values[6] = {aid, gid, target_gid, slot_count, from, to};
  h.BindParameter(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &result, 0, nullptr);
  for (SQLUSMALLINT i = 0; i < 6; ++i) {
    h.BindParameter(static_cast<SQLUSMALLINT>(i + 2), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                    0, 0, &values[i], 0, nullptr);
  }
  if (!h.BindRequestId(8)) return false;
  const DBOutcome outcome =
      ClassifyDBResult(h.ExecDirect("{ ? = call usp_change_char_slot( ?, ?, ?, ?, ?, ?, ? ) }"));
  if (outcome == DBOutcome::kError) {
    LogStatementFailure(h, SourceFileName(__FILE__), __LINE__,
                        "usp_change_char_slot AID(%d) GID(%d)", aid, gid);
    return false;
  }
  if (outcome != DBOutcome::kSuccess) return false;
  while (SQL_SUCCEEDED(h.MoreResults())) {
  }
  switch (result) {
    case kNoSuchCharacter:
      MAIN_LOG("[STEP] [AID:%d] Change CHR Slot DB Error : Error DB Process or Does not really "
               "exist CharInfo.",
               aid);
      return false;
    case kSlotCountDiffers:
      MAIN_LOG("[STEP] [AID:%d] Change CHR Slot DB Error : Different Current Slot Cnt Data. "
               "[ChrSlotCnt:%d]",
               aid, slot_count);
      return false;
    case kWrongAccount:
      MAIN_LOG("[STEP] [AID:%d] Change CHR Slot DB Error : Wrong AID. [InputGID:%d]", aid, gid);
      return false;
    default:
      return true;
  }
}
