// A unit of blocking work run off the requesting thread by an NAsyncWorkMgr.
// Pooled (NRecycleObject): its name is the name of the pool it comes from.
// The requester fills it and sets its serialization key before queuing it;
// Execute() then runs on one async work thread at a time, and OnComplete() on
// the thread that drains the manager's responses (the process-manager thread).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "framework/core/NRecycleObject.h"

class NAsyncWork : public NRecycleObject {
 public:
  explicit NAsyncWork(std::string pool_name) : NRecycleObject(std::move(pool_name)) {}
  ~NAsyncWork() override = default;

  // The body, on an async work thread. True asks for another run (the work
  // goes back to the front of the pending works); false means finished.
  virtual bool Execute() { return false; }
  // The completion step, on the draining thread.
  virtual void OnComplete() {}

  // Works with equal keys never execute at the same time. 0 after construction.
  int64_t GetSerializationKey() const { return serialization_key_; }
  void SetSerializationKey(int64_t key) { serialization_key_ = key; }

 private:
  int64_t serialization_key_ = 0;
};
