// The maps a player may move a character to when the zone server of the
// character's map cannot be reached (escapes, each with the last known state
// of its zone server), and the jail maps, which always count as reachable; both
// as AccessibleMaplist.lua lists them. Filled by Init on the main thread at
// start-up; afterwards read by the process-manager thread and refreshed
// whenever a zone server's connection or fullness changes. Every operation
// takes the list's lock, always before the map table's and the zone server
// list's (never the other way round), so any thread may call. Owns its
// entries; uses the map table and the zone server list, which outlive it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class CMapInfoList;
class CZoneServerList;
struct lua_State;

// A map the player may choose, as the script listed it.
struct EscapeEntry {
  int32_t zsid = -1;  // the map table's zone server at load time; -1 when it does not know the map
  std::string map_name;
  int32_t x = 0;
  int32_t y = 0;
};

// One escape as the client receives it, 20 bytes: the reachability code of
// its zone server (CZoneServerList::GetState) and the map name's first 16
// bytes. A shorter name is followed by its terminating zero; a name of 16 or
// more characters fills the field without one.
struct AccessibleMapSentEntry {
  int32_t reachability = -1;
  char map_name[16] = {};
};
static_assert(sizeof(AccessibleMapSentEntry) == 20, "sent to clients as 20 bytes");

class CAccessibleMapInfoList : public NSingleton<CAccessibleMapInfoList> {
 public:
  static constexpr const char* kScriptName = "AccessibleMaplist.lua";
  static constexpr const char* kBoxTitle = "CAccessibleMapInfoList";

  // The empty list on the process-wide map table and zone server list; false
  // when the zone server list does not exist yet.
  static bool CreateInstance();

  // Reads AccessibleMaplist.lua of `directory` (the working directory when
  // empty). REQUIRES: `maps` and `zones` outlive the list.
  CAccessibleMapInfoList(CMapInfoList& maps, CZoneServerList& zones,
                         const std::string& directory = "");
  // Withdraws the zone server list's observer when ObserveZoneServerList set it.
  // REQUIRES: no other thread changes the zone server list any more (shutdown
  // stops every thread first).
  virtual ~CAccessibleMapInfoList();
  CAccessibleMapInfoList(const CAccessibleMapInfoList&) = delete;
  CAccessibleMapInfoList& operator=(const CAccessibleMapInfoList&) = delete;
  bool IsOk() const { return true; }

  // Runs the script on the main thread at start-up; every failure is shown in
  // a box. REQUIRES: the map table is loaded and the zone servers are listed,
  // so the escapes start with their zone servers' real states.
  bool Init();
  // Makes the zone server list refresh this list after every change of a zone
  // server's connection or fullness. Main thread, at start-up.
  void ObserveZoneServerList();

  // The escape at `index`; none when the index is out of range.
  std::optional<EscapeEntry> GetEntry(int32_t index);
  // Every escape in script order, ready for the client.
  std::vector<AccessibleMapSentEntry> GetSentEntries();
  // False when the index is out of range; otherwise whether the zone server
  // that the map table names for the escape's map is connected and not full.
  bool IsEntryReachable(int32_t index);
  // True for a jail (exact name); otherwise whether the zone server that the
  // map table gives for (name, instance zone server) is connected and not full.
  bool IsMapReachable(const char* map_name, int32_t instance_zsid);
  // Sets every escape's reachability from the zone server the map table names
  // for it.
  void RefreshReachability();

 private:
  // The script's functions; they reach the list through the runner's context.
  static int LuaInsertEscape(lua_State* state);
  static int LuaInsertJail(lua_State* state);

  // The zone server of a sent entry's name, read within its 16 bytes.
  int32_t ZoneOf(const AccessibleMapSentEntry& sent);
  void InsertEscape(const std::string& map_name, int32_t x, int32_t y);
  void InsertJail(const std::string& map_name);

  CMapInfoList& maps_;
  CZoneServerList& zones_;
  const std::string path_;
  bool observing_ = false;  // main thread only

  platform::CriticalSection lock_;
  // Guarded by lock_; escapes_[i] and sent_[i] describe the same map.
  std::vector<EscapeEntry> escapes_ GUARDED_BY(lock_);
  std::vector<AccessibleMapSentEntry> sent_ GUARDED_BY(lock_);
  std::vector<std::string> jails_ GUARDED_BY(lock_);
};

inline CAccessibleMapInfoList* InstanceCAccessibleMapInfoList() {
  return CAccessibleMapInfoList::Guaranteed("CAccessibleMapInfoList");
}
