// Short-lived key-to-bytes store: a text that must travel with a message (a
// stream's close source) is parked here and the message carries the key.
// Entries older than 30 seconds are dropped, one per Store, oldest key first.
// Store and Get are safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NDataTransferMgr : public NSingleton<NDataTransferMgr> {
 public:
  static constexpr int64_t kExpirySeconds = 30;

  static bool CreateInstance() { return CreateInstanceWith(); }

  virtual ~NDataTransferMgr() = default;
  NDataTransferMgr(const NDataTransferMgr&) = delete;
  NDataTransferMgr& operator=(const NDataTransferMgr&) = delete;

  bool IsOk() const { return true; }

  // Stores the bytes under the next key (first key 0) and returns the key.
  int32_t Store(const std::string& bytes);
  // A copy of the bytes under `key`; empty when absent. The entry stays.
  std::string Get(int32_t key);

  size_t GetCountForTest();

 private:
  friend class NSingleton<NDataTransferMgr>;
  NDataTransferMgr() = default;

  struct lcData {
    std::string bytes;
    int64_t stored_at;
  };

  platform::CriticalSection lock_;
  std::map<int32_t, lcData> entries_ GUARDED_BY(lock_);
  int32_t next_key_ GUARDED_BY(lock_) = 0;
};

inline NDataTransferMgr* InstanceNDataTransferMgr() { return NDataTransferMgr::GetInstance(); }

// The stored text of `key`, or empty when the store does not exist. Safe from any thread.
std::string GetTransferredData(int32_t key);
