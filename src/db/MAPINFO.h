// One entry of the map table (a row of "SELECT * FROM MapInfo" on the
// "ipinfo" data source): a plain value held by CMapInfoList.
#pragma once

#include <cstdint>

struct MAPINFO {
  // Characters on a map of this type are sent back to their restart map
  // when their list is loaded.
  static constexpr int32_t kSendHomeType = 8;

  int32_t ZSID;        // zone server that runs the map
  char mapName[16];    // at most 15 characters
  int32_t column3;     // kept, unused
  int32_t type;
};
