// The account link's keep-alive: every 3 s, drops the link when the account
// server has been silent for more than 18 s, and otherwise sends HA_LIVE_PING
// when nothing else was sent for 3 s. Runs on the link's scheduler
// (process-manager thread).
#pragma once

#include <cstdint>

#include "framework/core/NSchedulerTask.h"

class CAccountClient;

class lcCAccountClientLivePing : public NSchedulerTask<CAccountClient> {
 public:
  static constexpr uint32_t kPeriodMs = 3000;
  static constexpr uint32_t kSilenceLimitMs = 18000;
  static constexpr int32_t kSilenceReason = 182;
  static constexpr uint32_t kTaskId = 1;

  lcCAccountClientLivePing() : NSchedulerTask<CAccountClient>(kPeriodMs, kTaskId) {}
  bool Run(CAccountClient& link) override;
};
