// The keep times of listed accounts: an account whose keep time runs out
// without renewal is removed from the user list. Has no lock: it is created
// and destroyed by the main thread, and every other call comes from the
// process-manager thread, except GetCount (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include "framework/core/NSingleton.h"

class CUserVerify : public NSingleton<CUserVerify> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  // Starts its timeline at the current tick.
  CUserVerify();
  virtual ~CUserVerify() = default;
  CUserVerify(const CUserVerify&) = delete;
  CUserVerify& operator=(const CUserVerify&) = delete;
  bool IsOk() const { return true; }

  // The account's keep time runs out keep_ms from now, replacing its
  // earlier keep time.
  void Set(uint32_t aid, uint32_t keep_ms);
  // Forgets the account and its pending expiry.
  void Remove(uint32_t aid);
  // The tick of the account's last Set, until it is removed or runs out.
  std::optional<uint32_t> Get(uint32_t aid) const;

  // Once per process-manager pass: removes from the user list, and from this
  // table, every account whose most recent keep time has run out.
  void Process();

  size_t GetPendingExpiryCountForTest() const { return expiries_.size(); }
  // The number of keep times held; safe from any thread (a scrape).
  size_t GetCount() const { return count_.load(std::memory_order_relaxed); }

 private:
  // The current tick on a 64-bit timeline that keeps counting where the
  // 32-bit tick wraps (every 49.7 days), so that expiries stay ordered
  // across the wrap. Relies on being read at least once per wrap period,
  // which every process-manager pass does.
  uint64_t Now();
  // Drops the account's pending expiry at `expiry`, if any.
  void EraseExpiry(uint32_t aid, uint64_t expiry);

  struct Keep {
    uint64_t expiry = 0;
    uint32_t set_tick = 0;
  };
  std::map<uint32_t, Keep> keeps_;             // per account: its most recent Set
  // The pending expiry of every account in keeps_ (until it passed): expiry -> account.
  std::multimap<uint64_t, uint32_t> expiries_;
  uint32_t last_tick_;
  uint64_t timeline_;
  std::atomic<size_t> count_{0};  // keeps_.size(), published for other threads
};

inline CUserVerify* InstanceCUserVerify() { return CUserVerify::Guaranteed("CUserVerify"); }
