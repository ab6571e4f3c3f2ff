#include "db/CHARINFO.h"

namespace {

using Kind = CharInfoColumn::Kind;

#define HSVR_COLUMN(kind, field) \
  CharInfoColumn { kind, offsetof(CHARINFO, field), sizeof(CHARINFO::field) }

}  // namespace

const std::array<CharInfoColumn, kCharInfoColumnCount>& CharInfoColumns() {
  static const std::array<CharInfoColumn, kCharInfoColumnCount> columns = {{
      HSVR_COLUMN(Kind::kInt32, GID),        HSVR_COLUMN(Kind::kText, name),
      HSVR_COLUMN(Kind::kInt32, job),        HSVR_COLUMN(Kind::kInt32, column4),
      HSVR_COLUMN(Kind::kInt32, column5),    HSVR_COLUMN(Kind::kInt64, column6),
      HSVR_COLUMN(Kind::kInt32, column7),    HSVR_COLUMN(Kind::kInt32, attr1),
      HSVR_COLUMN(Kind::kInt32, attr2),      HSVR_COLUMN(Kind::kInt32, attr3),
      HSVR_COLUMN(Kind::kInt32, attr4),      HSVR_COLUMN(Kind::kInt32, attr5),
      HSVR_COLUMN(Kind::kInt32, attr6),      HSVR_COLUMN(Kind::kInt32, hp),
      HSVR_COLUMN(Kind::kInt32, maxHp),      HSVR_COLUMN(Kind::kInt32, sp),
      HSVR_COLUMN(Kind::kInt32, maxSp),      HSVR_COLUMN(Kind::kInt32, AID),
      HSVR_COLUMN(Kind::kText, lastMap),     HSVR_COLUMN(Kind::kInt32, lastX),
      HSVR_COLUMN(Kind::kInt32, lastY),      HSVR_COLUMN(Kind::kInt32, deleteLock),
      HSVR_COLUMN(Kind::kInt32, slot),       HSVR_COLUMN(Kind::kInt32, column24),
      HSVR_COLUMN(Kind::kInt32, column25),   HSVR_COLUMN(Kind::kInt64, column26),
      HSVR_COLUMN(Kind::kInt32, column27),   HSVR_COLUMN(Kind::kInt32, column28),
      HSVR_COLUMN(Kind::kInt32, column29),   HSVR_COLUMN(Kind::kInt32, column30),
      HSVR_COLUMN(Kind::kInt32, column31),   HSVR_COLUMN(Kind::kInt32, column32),
      HSVR_COLUMN(Kind::kInt32, restartX),   HSVR_COLUMN(Kind::kInt32, restartY),
      HSVR_COLUMN(Kind::kText, restartMap),  HSVR_COLUMN(Kind::kInt32, column36),
      HSVR_COLUMN(Kind::kInt32, makeChoice2), HSVR_COLUMN(Kind::kInt32, column38),
      HSVR_COLUMN(Kind::kInt32, column39),   HSVR_COLUMN(Kind::kInt32, makeChoice1),
      HSVR_COLUMN(Kind::kInt32, column41),   HSVR_COLUMN(Kind::kInt32, column42),
      HSVR_COLUMN(Kind::kInt32, column43),   HSVR_COLUMN(Kind::kInt32, column44),
      HSVR_COLUMN(Kind::kTimestamp, deleteReserveTime),
      HSVR_COLUMN(Kind::kInt32, column46),   HSVR_COLUMN(Kind::kInt32, column47),
      HSVR_COLUMN(Kind::kInt32, column48),   HSVR_COLUMN(Kind::kInt32, column49),
      HSVR_COLUMN(Kind::kInt8, makeFlag),    HSVR_COLUMN(Kind::kInt32, instanceZoneSID),
  }};
  return columns;
}
