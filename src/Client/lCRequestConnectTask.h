// A scheduled connection attempt of CClientMgr: when due, hands the
// connection's address and port to the connect thread and asks it to connect.
// Runs once; process-manager thread only.
#pragma once

#include <cstdint>

#include "framework/core/NSchedulerTask.h"

class CClientMgr;

class lCRequestConnectTask : public NSchedulerTask<CClientMgr> {
 public:
  static constexpr uint32_t kDelayMs = 3000;

  explicit lCRequestConnectTask(int32_t connection_id)
      : NSchedulerTask<CClientMgr>(kDelayMs), connection_id_(connection_id) {}

  bool Run(CClientMgr& manager) override;

 private:
  const int32_t connection_id_;
};
