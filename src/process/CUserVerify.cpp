#include "process/CUserVerify.h"

#include "framework/core/OwnerThread.h"
#include "framework/platform/Clock.h"
#include "process/CAccountRegistry.h"

CUserVerify::CUserVerify() : last_tick_(platform::timeGetTime()), timeline_(last_tick_) {}

uint64_t CUserVerify::Now() {
  const uint32_t tick = platform::timeGetTime();
  timeline_ += static_cast<uint32_t>(tick - last_tick_);
  last_tick_ = tick;
  return timeline_;
}

void CUserVerify::Set(uint32_t aid, uint32_t keep_ms) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const uint64_t now = Now();
  const uint64_t expiry = now + keep_ms;
  const auto [keep, added] = keeps_.try_emplace(aid);
  if (!added) EraseExpiry(aid, keep->second.expiry);  // renewed: the old expiry no longer counts
  keep->second = Keep{expiry, last_tick_};
  expiries_.emplace(expiry, aid);
  count_.store(keeps_.size(), std::memory_order_relaxed);
}

void CUserVerify::Remove(uint32_t aid) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const auto keep = keeps_.find(aid);
  if (keep == keeps_.end()) return;
  EraseExpiry(aid, keep->second.expiry);
  keeps_.erase(keep);
  count_.store(keeps_.size(), std::memory_order_relaxed);
}

void CUserVerify::EraseExpiry(uint32_t aid, uint64_t expiry) {
  auto [first, last] = expiries_.equal_range(expiry);
  for (; first != last; ++first) {
    if (first->second == aid) {
      expiries_.erase(first);
      return;
    }
  }
}

std::optional<uint32_t> CUserVerify::Get(uint32_t aid) const {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const auto found = keeps_.find(aid);
  if (found == keeps_.end()) return std::nullopt;
  return found->second.set_tick;
}

void CUserVerify::Process() {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const uint64_t now = Now();
  while (!expiries_.empty() && expiries_.begin()->first <= now) {
    const auto [expiry, aid] = *expiries_.begin();
    expiries_.erase(expiries_.begin());
    const auto keep = keeps_.find(aid);
    // Only the expiry of the account's latest Set counts; older ones were
    // renewed. Its keep entry goes with it: nothing would ever remove an
    // account that no connection and no zone server answers for any more.
    // The account then leaves like every other (its keep entry is gone
    // already, so the leave finds nothing more to take here).
    if (keep != keeps_.end() && keep->second.expiry == expiry) {
      keeps_.erase(keep);
      GetAccountRegistry().Leave(aid, CAccountRegistry::LeaveReason::kKeepTimeRanOut);
    }
  }
  count_.store(keeps_.size(), std::memory_order_relaxed);
}
