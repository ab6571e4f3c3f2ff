// The zone servers this character server knows, one entry per zone server row
// of the server information list, with connection state, user count and
// fullness. Entries are added at start-up and never removed. Every operation
// takes the list's lock and is safe from any thread. The list sends nothing
// itself: callers tell the zone sessions about the changes it reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class CZoneSessionLink;

struct ZoneServerEntry {
  int32_t zsid = 0;
  int32_t connected = 0;          // 1 while the zone server is authenticated and connected
  uint32_t address = 0;           // network byte order
  uint32_t user_count = 0;        // the last count the zone server reported
  int32_t port = 0;
  uint32_t second_address = 0;    // 0 = none
  int32_t second_port = 0;
  uint32_t user_limit = 0;        // the last limit reported since it connected; 0 before
  uint32_t change_number = 0;     // the change counter at the last change of connection or fullness
  uint8_t full = 0;               // closed to further players
  // The zone session that authenticated as this zone and holds it; null while
  // no connection does. Only the holder's close marks the zone down.
  CZoneSessionLink* holder = nullptr;
};

class CZoneServerList : public NSingleton<CZoneServerList> {
 public:
  // Reachability codes of GetState.
  static constexpr int32_t kStateUnknown = -1;
  static constexpr int32_t kStateAvailable = 0;
  static constexpr int32_t kStateDisconnected = 2;
  static constexpr int32_t kStateFull = 4;
  // The fullness margin is the number of entries, but at least this.
  static constexpr uint32_t kMinFullMargin = 20;

  static bool CreateInstance() { return CreateInstanceWith(); }

  CZoneServerList() = default;
  virtual ~CZoneServerList() = default;
  CZoneServerList(const CZoneServerList&) = delete;
  CZoneServerList& operator=(const CZoneServerList&) = delete;
  bool IsOk() const { return true; }

  // Appends a disconnected entry with no users. A ZSID added twice gives two
  // entries; the operations by ZSID act on the first.
  void Add(int32_t zsid, uint32_t address, int32_t port, uint32_t second_address,
           int32_t second_port);

  // The ZSID of the last entry whose address and port, or whose nonzero second
  // address and second port, equal (address, port); 0 when none does.
  int32_t FindZSID(uint32_t address, int32_t port);
  // Some entry matches (address, port) as in FindZSID.
  bool IsRegisteredAddress(uint32_t address, int32_t port);
  // Some entry with ZSID `zsid` matches (address, port) as in FindZSID: the
  // address belongs to that zone server, not merely to some zone server.
  bool IsRegisteredFor(int32_t zsid, uint32_t address, int32_t port);
  // The sum of all user counts: the world user count.
  uint32_t TotalUsers();
  std::optional<ZoneServerEntry> GetEntry(int32_t zsid);
  // kStateUnknown, kStateFull, kStateDisconnected or kStateAvailable, tested in that order.
  int32_t GetState(int32_t zsid);
  // The entry exists, is connected and is not full.
  bool IsAvailable(int32_t zsid);
  // Copies of the entries whose change number is below `change_number`.
  std::vector<ZoneServerEntry> ChangedBefore(uint32_t change_number);

  // Marks the zone server connected (1) or not (0), clears its fullness and
  // its limit, and returns its new change number; 0 when there is no entry.
  uint32_t SetState(int32_t zsid, int32_t connected);
  void SetUserLimit(int32_t zsid, uint32_t limit);

  struct HoldResult {
    uint32_t change_number = 0;          // 0 when there is no entry
    CZoneSessionLink* previous = nullptr;  // the session that held the zone before, if another
  };
  // `holder` authenticated as zone `zsid`: it holds the zone from now on and
  // the zone is marked connected as by SetState(zsid, 1). The previous holder,
  // if another session, is returned so the caller can close it.
  HoldResult Hold(int32_t zsid, CZoneSessionLink* holder);
  // `holder`'s connection closed: when it still holds zone `zsid`, the zone is
  // marked not connected as by SetState(zsid, 0) and the new change number is
  // returned; otherwise nothing changes and the answer is 0.
  uint32_t Release(int32_t zsid, CZoneSessionLink* holder);

  struct CountResult {
    bool changed = false;  // the fullness changed
    bool full = false;
  };
  // Stores the count and recomputes the fullness: full when count > limit -
  // margin in unsigned 32-bit arithmetic, so a limit below the margin (the 0
  // of a zone server that has not reported one included) never makes it full.
  CountResult UpdateUserCount(int32_t zsid, uint32_t count);

  // Called after every change of connection or fullness, outside the list's
  // lock (the accessible-map list refreshes its reachability from it and
  // takes its own lock before this list's). Set at start-up.
  void SetChangeObserver(std::function<void()> observer);

  size_t GetCount();

 private:
  // The first entry with the ZSID, or null.
  ZoneServerEntry* FindFirst(int32_t zsid) REQUIRES(lock_);
  static bool Matches(const ZoneServerEntry& entry, uint32_t address, int32_t port);
  // SetState's change on a found entry, under the lock.
  uint32_t ChangeState(ZoneServerEntry& entry, int32_t connected) REQUIRES(lock_);
  uint32_t NextChange() { return change_counter_.fetch_add(1, std::memory_order_relaxed) + 1; }
  void NotifyChange();

  platform::CriticalSection lock_;
  // Guarded by lock_.
  std::vector<ZoneServerEntry> entries_ GUARDED_BY(lock_);
  std::function<void()> observer_ GUARDED_BY(lock_);

  std::atomic<uint32_t> change_counter_{0};
};

inline CZoneServerList* InstanceCZoneServerList() { return CZoneServerList::Guaranteed("CZoneServerList"); }
