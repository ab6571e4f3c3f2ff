#include "framework/network/NNetworkMgr.h"

#include <new>

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NStreamObjectMgr.h"

NNetworkMgr::NNetworkMgr() {
  // Sockets need no process-wide initialisation here; sends never raise SIGPIPE.
  if (!NStreamObjectMgr::CreateInstance()) return;
  port_.reset(new (std::nothrow) platform::CompletionPort());
  if (!port_ || !port_->ok()) return;
  for (int32_t i = 0; i < kWorkerCount; ++i) {
    std::unique_ptr<NNetworkWorkThread> worker(new (std::nothrow) NNetworkWorkThread(*port_));
    if (!worker || !worker->IsOk()) return;
    workers_.push_back(std::move(worker));
  }
  ok_ = true;
}

NNetworkMgr::~NNetworkMgr() {
  // The port is closed first, so a worker still blocked in it returns at
  // once and then finds the quit message its Stop() pushes.
  if (port_) port_->Close();
  for (auto& worker : workers_) worker->Stop();
  workers_.clear();
  // Stream objects go before the port their sockets are registered with.
  NStreamObjectMgr::DestroyInstance();
  port_.reset();
}

bool NNetworkMgr::StartWorkers() {
  for (auto& worker : workers_) {
    if (!worker->Start()) return false;
  }
  return true;
}

void NNetworkMgr::StopWorkers() {
  NMessageMgr* messages = InstanceNMessageMgr();
  for (auto& worker : workers_) {
    messages->Send(worker->GetObjectID(), MSG_NETWORK_WORKER_QUIT, 0, 0);
  }
  for (size_t i = 0; i < workers_.size(); ++i) port_->Post(0, 0, nullptr);
  for (auto& worker : workers_) worker->Stop();
}
