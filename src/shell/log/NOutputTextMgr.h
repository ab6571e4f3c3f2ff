// The newest notices of the server for the status window: at most 50 lines,
// each numbered by a sequence counter and prefixed with the local time. Print
// may be called from any thread; the window reads from the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NOutputTextMgr : public NSingleton<NOutputTextMgr> {
 public:
  static constexpr size_t kMaxLines = 50;

  static bool CreateInstance() { return CreateInstanceWith(); }
  NOutputTextMgr() = default;
  virtual ~NOutputTextMgr() = default;
  NOutputTextMgr(const NOutputTextMgr&) = delete;
  NOutputTextMgr& operator=(const NOutputTextMgr&) = delete;
  bool IsOk() const { return true; }

  // Adds "[hh:mm:ss:mmmm] <notice>" (the notice cut to 2047 characters) under
  // the next sequence number and drops the oldest line beyond 50.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The number of the last line added (0 before the first).
  int32_t GetCount() const;
  // A copy of the line with that number, or an empty text when it is not kept.
  std::string GetLine(int32_t sequence) const;

 private:
  mutable platform::CriticalSection lock_;
  // Guarded by lock_:
  int32_t sequence_ GUARDED_BY(lock_) = 0;
  std::map<int32_t, std::string> lines_ GUARDED_BY(lock_);
};

inline NOutputTextMgr* InstanceNOutputTextMgr() { return NOutputTextMgr::GetInstance(); }
