// One of the network manager's worker threads: takes finished receives and
// sends off the completion port and hands each to the stream object that
// issued it, dropping completions whose key is no longer the stream's.
// Between completions it checks its own queue for the quit message.
#pragma once

#include <cstdint>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NThread.h"
#include "framework/platform/CompletionPort.h"

class NNetworkWorkThread : public NThread, public NInter, public NObject {
 public:
  explicit NNetworkWorkThread(platform::CompletionPort& port);
  ~NNetworkWorkThread() override;

  bool IsOk() const { return ok_; }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

 protected:
  int Run() override;
  void RequestStop() override;

 private:
  platform::CompletionPort& port_;
  NMessageQueue queue_;
  bool ok_ = false;
};
