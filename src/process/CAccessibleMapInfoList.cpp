/*
 * Keeps the escape maps and jail maps that a Lua script names, and tells whether their zones can
 * be reached. Init runs the script, whose calls come back through the static Lua functions into
 * InsertEscape and InsertJail. Each escape is held twice, at the same index: in full in escapes_
 * and in the form to be sent, with its reachability, in sent_. Once observation is on, a change in
 * the zone server list refreshes the stored reachability. One lock covers all the lists.
 */
#include "process/CAccessibleMapInfoList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/CMapInfoList.h"
#include "framework/core/NSyncObject.h"
#include "framework/platform/MessageBox.h"
#include "process/CZoneServerList.h"
#include "shell/lua/NLuaScriptRunner.h"

namespace {
using Lua = NLuaScriptRunner;
}  // namespace

bool CAccessibleMapInfoList::CreateInstance() {
  // The zone server list must exist by now, since its pointer is dereferenced below.
  CZoneServerList* zones = InstanceCZoneServerList();
  return CreateInstanceWith(InstanceCMapInfoList(), *zones, std::string());
}

CAccessibleMapInfoList::CAccessibleMapInfoList(CMapInfoList& maps, CZoneServerList& zones,
                                               const std::string& directory)
    : maps_(maps),
      zones_(zones),
      path_(directory.empty() ? std::string(kScriptName) : directory + "/" + kScriptName) {}

CAccessibleMapInfoList::~CAccessibleMapInfoList() {
  // The observer captures this object, so it must not outlive it. The flag leaves the zone list
  // alone when this object installed nothing.
  if (observing_) zones_.SetChangeObserver(nullptr);
}

bool CAccessibleMapInfoList::Init() {
  static const std::vector<NLuaScriptRunner::Registration> kFunctions = {
      {"InsertEscape", &CAccessibleMapInfoList::LuaInsertEscape},
      {"InsertJail", &CAccessibleMapInfoList::LuaInsertJail}};
  // Held for the whole run: the script's calls re-enter it on this thread.
  NSyncObject sync(lock_);
  // The last argument is the object that the static functions get back from Lua::Context.
  return NLuaScriptRunner::Run(path_, kBoxTitle, kBoxTitle, kFunctions, this);
}

void CAccessibleMapInfoList::ObserveZoneServerList() {
  // The zone server list calls this outside its own lock, so taking this
  // list's lock first keeps the lock order.
  zones_.SetChangeObserver([this] { RefreshReachability(); });
  observing_ = true;
}

// InsertEscape(map name, x, y), read as the last three arguments of the call.
int CAccessibleMapInfoList::LuaInsertEscape(lua_State* state) {
  const int name = Lua::ArgumentFromEnd(state, 3, 1);
  const int x = Lua::ArgumentFromEnd(state, 3, 2);
  const int y = Lua::ArgumentFromEnd(state, 3, 3);
  if (!Lua::IsString(state, name)) return Lua::Answer(state, false, "argment 1st is must string");
  if (!Lua::IsNumber(state, x)) return Lua::Answer(state, false, "argment 2nd is must number");
  if (!Lua::IsNumber(state, y)) return Lua::Answer(state, false, "argment 3rd is must number");
  // Reached only after all three checks, so a refused call adds no entry.
  static_cast<CAccessibleMapInfoList*>(Lua::Context(state))
      ->InsertEscape(Lua::ToString(state, name), Lua::ToInt32(state, x), Lua::ToInt32(state, y));
  return Lua::Answer(state, true, "good");
}

// InsertJail(map name), the last argument of the call.
int CAccessibleMapInfoList::LuaInsertJail(lua_State* state) {
  const int name = Lua::ArgumentFromEnd(state, 1, 1);
  if (!Lua::IsString(state, name)) return Lua::Answer(state, false, "argment 1st is must string");
  static_cast<CAccessibleMapInfoList*>(Lua::Context(state))->InsertJail(Lua::ToString(state, name));
  return Lua::Answer(state, true, "good");
}

void CAccessibleMapInfoList::InsertEscape(const std::string& map_name, int32_t x, int32_t y) {
  NSyncObject sync(lock_);
  EscapeEntry escape;
  escape.zsid = maps_.GetZSID(map_name.c_str(), -1);
  escape.map_name = map_name;
  escape.x = x;
  escape.y = y;
  if (escape.zsid == -1) {
    // Start-up goes on: the entry stays, unreachable, until the table is fixed.
    platform::MessageBox::Show(
        "No MapData on ipinfo DB in LoadAccessibleMapListFromFile :" + map_name, "Need to Check");
  }
  AccessibleMapSentEntry sent;
  sent.reachability = zones_.GetState(escape.zsid);
  // Copies at most the field's size: of a 20-character name the first 16 are sent, while escapes_
  // keeps all 20.
  std::memcpy(sent.map_name, map_name.data(), std::min(map_name.size(), sizeof sent.map_name));
  // Both lists grow together under the lock, which keeps an index valid for either.
  escapes_.push_back(std::move(escape));
  sent_.push_back(sent);
}

void CAccessibleMapInfoList::InsertJail(const std::string& map_name) {
  NSyncObject sync(lock_);
  jails_.push_back(map_name);
}

// Finds the zone anew from the name in the sent entry instead of using the zsid stored at
// insertion, so a later change in the map table counts.
int32_t CAccessibleMapInfoList::ZoneOf(const AccessibleMapSentEntry& sent) {
  // A name of 16 or more characters has no terminator within the field.
  const char* end = std::find(sent.map_name, sent.map_name + sizeof sent.map_name, '\0');
  const std::string name(sent.map_name, end);
  return maps_.GetZSID(name.c_str(), -1);
}

std::optional<EscapeEntry> CAccessibleMapInfoList::GetEntry(int32_t index) {
  NSyncObject sync(lock_);
  if (index < 0 || static_cast<size_t>(index) >= escapes_.size()) return std::nullopt;
  // Returns a copy, which stays valid after the lock is released.
  return escapes_[static_cast<size_t>(index)];
}

std::vector<AccessibleMapSentEntry> CAccessibleMapInfoList::GetSentEntries() {
  NSyncObject sync(lock_);
  return sent_;
}

bool CAccessibleMapInfoList::IsEntryReachable(int32_t index) {
  NSyncObject sync(lock_);
  if (index < 0 || static_cast<size_t>(index) >= sent_.size()) return false;
  // Asks the zone list for its present state; the reachability stored in the entry is not
  // consulted.
  return zones_.IsAvailable(ZoneOf(sent_[static_cast<size_t>(index)]));
}

bool CAccessibleMapInfoList::IsMapReachable(const char* map_name, int32_t instance_zsid) {
  NSyncObject sync(lock_);
  // A jail map counts as reachable whatever the state of its zone, so this test comes before the
  // zone lookup. map_name must not be null, as it is compared with strings.
  if (std::find(jails_.begin(), jails_.end(), map_name) != jails_.end()) return true;
  return zones_.IsAvailable(maps_.GetZSID(map_name, instance_zsid));
}

void CAccessibleMapInfoList::RefreshReachability() {
  NSyncObject sync(lock_);
  // Only the sent entries are rewritten, in place; their order and the zsid values in escapes_
  // stay as they were.
  for (AccessibleMapSentEntry& sent : sent_) sent.reachability = zones_.GetState(ZoneOf(sent));
}
