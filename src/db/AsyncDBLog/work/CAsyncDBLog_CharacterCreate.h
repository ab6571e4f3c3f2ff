// The creation log of one made character: pooled (pool
// "AsyncDBLog_CharacterCreate"), filled on the process-manager thread,
// written to the "characterlog" database by one database-log work thread,
// and returned to its pool when the process-manager thread completes it.
#pragma once

#include <cstdint>

#include "framework/core/NAsyncWork.h"

class CAsyncDBLog_CharacterCreate : public NAsyncWork {
 public:
  static constexpr const char* kPoolName = "AsyncDBLog_CharacterCreate";

  CAsyncDBLog_CharacterCreate() : NAsyncWork(kPoolName) {}
  ~CAsyncDBLog_CharacterCreate() override = default;

  // Every field is set by Fill before the work is queued.
  void Reset() override {}

  // `now`: seconds since 1970, also the serialization key. The name is cut
  // to 24 characters; the address is in network byte order.
  void Fill(int64_t now, int32_t aid, int32_t gid, const char* name, uint32_t client_ip);

  // Writes the row; a failure is logged. Always finished: the row is tried once.
  bool Execute() override;
  void OnComplete() override {}

  int32_t GetAID() const { return aid_; }
  int32_t GetGID() const { return gid_; }

 private:
  int32_t aid_ = 0;
  int32_t gid_ = 0;
  char name_[25] = {0};
  uint32_t client_ip_ = 0;
};
