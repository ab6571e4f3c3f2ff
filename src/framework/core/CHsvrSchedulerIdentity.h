// Source of scheduler task ids: 3, 4, 5, ... and back to 3 after 0xFFFFFFFF.
// Created in start-up, destroyed in shutdown. Next() takes no lock and is safe
// from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/NSingleton.h"

class CHsvrSchedulerIdentity : public NSingleton<CHsvrSchedulerIdentity> {
 public:
  static constexpr uint32_t kFirstId = 3;

  static bool CreateInstance() { return CreateInstanceWith(); }

  virtual ~CHsvrSchedulerIdentity() = default;
  CHsvrSchedulerIdentity(const CHsvrSchedulerIdentity&) = delete;
  CHsvrSchedulerIdentity& operator=(const CHsvrSchedulerIdentity&) = delete;

  bool IsOk() const { return true; }

  // Returns the current id and advances it.
  uint32_t Next();

  void SetNextForTest(uint32_t next) { next_.store(next); }

 private:
  friend class NSingleton<CHsvrSchedulerIdentity>;
  CHsvrSchedulerIdentity() = default;

  std::atomic<uint32_t> next_{kFirstId};
};

inline CHsvrSchedulerIdentity* InstanceCHsvrSchedulerIdentity() {
  return CHsvrSchedulerIdentity::Guaranteed("CHsvrSchedulerIdentity");
}
