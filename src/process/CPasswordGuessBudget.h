// The wrong-password budget of one kind of password: per key (an account, or
// an account's character) the wrong values within a window, and the lock
// that follows when they reach the limit. Entries outlive connections and
// are dropped once their window and lock have passed. Process-manager
// thread only (the answers of password checks are completed there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "shell/config/ServerSettings.h"

class CPasswordGuessBudget {
 public:
  CPasswordGuessBudget() = default;
  CPasswordGuessBudget(const CPasswordGuessBudget&) = delete;
  CPasswordGuessBudget& operator=(const CPasswordGuessBudget&) = delete;

  // True while `key` is locked under `budget` (never with a limit of 0).
  bool IsLocked(uint64_t key, const PasswordBudget& budget);
  // Counts one wrong value for `key`; true when it is the one that locks
  // the key (the caller logs the lock). A wrong value while locked counts
  // nothing.
  bool CountWrong(uint64_t key, const PasswordBudget& budget);
  // Forgets every key.
  void Clear() { entries_.clear(); }

  size_t GetEntryCountForTest() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t window_start = 0;  // tick of the window's first wrong value
    uint32_t count = 0;         // wrong values in that window
    uint32_t locked_until = 0;  // valid while `locked`
    bool locked = false;
  };
  // Whether the entry still matters at `now`: its window or its lock runs.
  static bool IsLive(const Entry& entry, uint32_t now, const PasswordBudget& budget);
  // Drops the entries that no longer matter, once the table has doubled
  // since the last sweep, so that its size follows the keys guessing now.
  void Sweep(uint32_t now, const PasswordBudget& budget);

  std::unordered_map<uint64_t, Entry> entries_;
  size_t sweep_at_ = 64;
};
