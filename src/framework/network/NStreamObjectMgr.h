// Registry of stream objects: hands out a free one (the one freed longest ago
// among those at least as large as asked) or makes a new one, and takes them
// back for reuse. Owns every stream object it made; they are deleted only with
// the manager. Created and destroyed by NNetworkMgr. Allocate/Free are safe from any thread; Allocate calls Reset()
// under the manager's lock, so that lock comes before a stream's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/core/NSingleton.h"
#include "framework/network/NStreamObject.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NStreamObjectMgr : public NSingleton<NStreamObjectMgr> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  virtual ~NStreamObjectMgr() = default;
  NStreamObjectMgr(const NStreamObjectMgr&) = delete;
  NStreamObjectMgr& operator=(const NStreamObjectMgr&) = delete;

  bool IsOk() const { return true; }

  // A reused object keeps the capacities it was first made with; it is never
  // smaller than asked.
  NStreamObject* Allocate(int32_t recv_capacity, int32_t send_capacity);
  // REQUIRES: the socket is closed and no operation is pending. A second Free
  // of a waiting object and nullptr are ignored.
  void Free(NStreamObject* stream);
  // Makes up to `count` more objects straight into the free list, so that
  // connections after start do not pay for making them (start-up thread).
  // Returns how many were made.
  size_t Reserve(size_t count, int32_t recv_capacity, int32_t send_capacity);

  size_t GetCreatedCount();
  size_t GetFreeCount();

 private:
  friend class NSingleton<NStreamObjectMgr>;
  NStreamObjectMgr() = default;
  NStreamObject* MakeOne(int32_t recv_capacity, int32_t send_capacity) REQUIRES(lock_);

  platform::CriticalSection lock_;
  std::vector<std::unique_ptr<NStreamObject>> all_ GUARDED_BY(lock_);
  std::deque<NStreamObject*> free_ GUARDED_BY(lock_);
};

inline NStreamObjectMgr* InstanceNStreamObjectMgr() { return NStreamObjectMgr::GetInstance(); }
