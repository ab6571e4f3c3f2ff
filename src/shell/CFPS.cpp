/*
 * Calls work in pairs, one setting the mark and the next measuring from it, so the time between
 * pairs is never counted.
 */
#include "shell/CFPS.h"

#include "framework/core/NLogWriter.h"
#include "framework/platform/Clock.h"

void CFPS::Tick(int64_t period_ms) {
  const uint64_t now = platform::timeGetTime();  // 64-bit with the high half 0
  if (!marked_) {
    mark_ = now;
    marked_ = true;
    return;
  }
  const int64_t measured = static_cast<int64_t>(now) - static_cast<int64_t>(mark_);
  accumulated_ += measured;
  ++count_;
  if (measured > longest_) longest_ = measured;
  if (accumulated_ >= period_ms) {
    if (NLogWriter* log = GetCriticalLogWriter()) {
      // count_ was incremented above, so the division is by at least 1.
      log->Write("CFPS", 0, "[FPS] Ave: %lld Max: %lld",
                 static_cast<long long>(accumulated_ / static_cast<int64_t>(count_)),
                 static_cast<long long>(longest_));
    }
    // Cleared even when there is no log to write to.
    accumulated_ = 0;
    count_ = 0;
    longest_ = 0;
  }
  marked_ = false;
}
