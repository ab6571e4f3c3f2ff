/*
 * Keeps a window of wrong values per key that turns into a timed lock at the limit. CountWrong
 * opens the window and sets the lock; IsLocked reads it and drops a lock that has passed. No timer
 * runs: an entry is judged against the current tick when its key is used or a sweep reaches it.
 */
#include "process/CPasswordGuessBudget.h"

#include <algorithm>

#include "framework/platform/Clock.h"

namespace {

uint32_t Ms(int32_t seconds) { return static_cast<uint32_t>(std::max(0, seconds)) * 1000u; }

// Ticks wrap; a due time is compared by its signed distance.
bool Before(uint32_t now, uint32_t due) { return static_cast<int32_t>(due - now) > 0; }

}  // namespace

bool CPasswordGuessBudget::IsLive(const Entry& entry, uint32_t now,
                                  const PasswordBudget& budget) {
  if (entry.locked) return Before(now, entry.locked_until);
  // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFF00 to 0x00000100 gives 512
  // ms.
  return now - entry.window_start < Ms(budget.window_seconds);
}

bool CPasswordGuessBudget::IsLocked(uint64_t key, const PasswordBudget& budget) {
  if (budget.limit <= 0) return false;
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.locked) return false;
  if (Before(platform::timeGetTime(), found->second.locked_until)) return true;
  entries_.erase(found);  // the lock has passed: a fresh window starts
  return false;
}

bool CPasswordGuessBudget::CountWrong(uint64_t key, const PasswordBudget& budget) {
  if (budget.limit <= 0) return false;
  const uint32_t now = platform::timeGetTime();
  Entry& entry = entries_[key];
  if (entry.count != 0 && !IsLive(entry, now, budget)) entry = Entry{};
  if (entry.locked) return false;
  if (entry.count == 0) entry.window_start = now;
  ++entry.count;
  // With a limit of 3 the third wrong value locks and returns true; a fourth during the lock
  // returns false above.
  if (entry.count >= static_cast<uint32_t>(budget.limit)) {
    entry.locked = true;
    entry.locked_until = now + Ms(budget.lockout_seconds);
  }
  // Copied before the sweep, which may erase this entry, as with a lockout of 0 seconds.
  const bool locked_now = entry.locked;
  if (entries_.size() >= sweep_at_) Sweep(now, budget);
  return locked_now;
}

void CPasswordGuessBudget::Sweep(uint32_t now, const PasswordBudget& budget) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = IsLive(it->second, now, budget) ? std::next(it) : entries_.erase(it);
  }
  // With 100 survivors the next sweep waits for 200 entries; with 10, for 64.
  sweep_at_ = std::max<size_t>(64, entries_.size() * 2);
}
