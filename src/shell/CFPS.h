// Loop-time statistics of the process-manager thread: every second call of
// Tick measures the time since the call before it; once the measured time
// reaches the period, the average and the longest go to the main log.
// A local object of the process-manager thread.
#pragma once

#include <cstdint>

class CFPS {
 public:
  CFPS() = default;
  virtual ~CFPS() = default;

  void Tick(int64_t period_ms);

  int64_t GetAccumulatedForTest() const { return accumulated_; }
  uint64_t GetCountForTest() const { return count_; }
  int64_t GetLongestForTest() const { return longest_; }

 private:
  bool marked_ = false;
  uint64_t mark_ = 0;
  int64_t accumulated_ = 0;
  uint64_t count_ = 0;
  int64_t longest_ = 0;
};
