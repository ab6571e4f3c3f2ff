/*
 * Asks the database to move or swap a character's slot and turns its return code into a yes, a
 * logged refusal or a failed call. The code is judged only after the statement succeeded and its
 * remaining results were read.
 */
#include "db/CCharSlotChange.h"

#include "db/DBStatementLog.h"
#include "framework/core/LogMacros.h"
#include "framework/odbc/NODBCCall.h"

namespace {

// The procedure's refusals.
constexpr int32_t kNoSuchCharacter = 0;
constexpr int32_t kSlotCountDiffers = -1;
constexpr int32_t kWrongAccount = -2;

}  // namespace

DBResult<bool> CCharSlotChange::ChangeSlot(int32_t aid, int32_t gid, int32_t target_gid,
                                 int32_t slot_count, int32_t from, int32_t to) {
  NODBCCall h("character");
  // Starts equal to kNoSuchCharacter, so a return value that is never written counts as a refusal,
  // not as a move.
  int32_t result = 0;
  int32_t values[6] = {aid, gid, target_gid, slot_count, from, to};
  h.BindOutput(1, &result);
  // Marker 1 is the return value, so values[0] (aid) goes to marker 2 and values[5] (to) to marker
  // 7, leaving 8 for the request id.
  for (uint16_t i = 0; i < 6; ++i) h.BindInput(static_cast<uint16_t>(i + 2), &values[i]);
  if (!h.BindRequestId(8)) return DBResult<bool>::Error({}, false);
  const DBOutcome outcome =
      h.Execute("{ ? = call usp_change_char_slot( ?, ?, ?, ?, ?, ?, ? ) }").outcome();
  if (outcome == DBOutcome::kError) {
    LogStatementFailure(h, SourceFileName(__FILE__), __LINE__,
                        "usp_change_char_slot AID(%d) GID(%d)", aid, gid);
    return DBResult<bool>::Error({}, false);
  }
  if (outcome != DBOutcome::kSuccess) return DBResult<bool>::NoData(false);
  // ODBC may deliver a procedure's return value only after all its results are consumed, so result
  // must not be read before this loop ends.
  while (h.MoreResults().ok()) {
  }
  switch (result) {
    case kNoSuchCharacter:
      MAIN_LOG("[STEP] [AID:%d] Change CHR Slot DB Error : Error DB Process or Does not really "
               "exist CharInfo.",
               aid);
      return DBResult<bool>::Success(false);
    case kSlotCountDiffers:
      MAIN_LOG("[STEP] [AID:%d] Change CHR Slot DB Error : Different Current Slot Cnt Data. "
               "[ChrSlotCnt:%d]",
               aid, slot_count);
      return DBResult<bool>::Success(false);
    case kWrongAccount:
      MAIN_LOG("[STEP] [AID:%d] Change CHR Slot DB Error : Wrong AID. [InputGID:%d]", aid, gid);
      return DBResult<bool>::Success(false);
    // Everything except 0, -1 and -2 counts as moved, so another refusal code would need its own
    // case.
    default:
      return DBResult<bool>::Success(true);
  }
}
