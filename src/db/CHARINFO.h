// One stored character as the game database lists it (one row of
// usp_hsvr_chr_get3, 51 columns in column order). A plain value: copied into
// each connection's character list and read on the process-manager thread.
// Columns the character server gives no meaning are kept as columnN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct CHARINFO {
  int32_t GID;  // 0 marks an empty entry
  char name[26];
  int32_t job;
  int32_t column4;
  int32_t column5;
  int64_t column6;
  int32_t column7;
  int32_t attr1;
  int32_t attr2;
  int32_t attr3;  // scales maxHp on the wire
  int32_t attr4;  // scales maxSp on the wire
  int32_t attr5;
  int32_t attr6;
  int32_t hp;
  int32_t maxHp;
  int32_t sp;
  int32_t maxSp;
  int32_t AID;
  char lastMap[18];
  int32_t lastX;
  int32_t lastY;
  int32_t deleteLock;  // nonzero: deletion refused
  int32_t slot;
  int32_t column24;
  int32_t column25;
  int64_t column26;
  int32_t column27;
  int32_t column28;
  int32_t column29;
  int32_t column30;
  int32_t column31;
  int32_t column32;
  int32_t restartX;
  int32_t restartY;
  char restartMap[18];
  int32_t column36;
  int32_t makeChoice2;
  int32_t column38;
  int32_t column39;
  int32_t makeChoice1;
  int32_t column41;
  int32_t column42;
  int32_t column43;
  int32_t column44;
  // Seconds since 1970 of the reservation: 0 none, -1 unreadable (counts as reserved).
  int32_t deleteReserveTime;
  int32_t column46;
  int32_t column47;
  int32_t column48;
  int32_t column49;
  int8_t makeFlag;
  int32_t instanceZoneSID;  // zone server of an instance map
};

// The 51 columns of one usp_hsvr_chr_get3 row, in column order: which field
// of a CHARINFO each fills and in what form. The one kTimestamp column (the
// deletion reservation) fills deleteReserveTime with its seconds since 1970
// (DBTimestampToSeconds); every reader of the list binds or parses by this.
struct CharInfoColumn {
  enum class Kind : uint8_t { kInt32, kInt64, kInt8, kText, kTimestamp };
  Kind kind;
  size_t offset;  // of the field in CHARINFO
  size_t size;    // of the field; a text's includes its terminating zero
};
inline constexpr size_t kCharInfoColumnCount = 51;
const std::array<CharInfoColumn, kCharInfoColumnCount>& CharInfoColumns();
