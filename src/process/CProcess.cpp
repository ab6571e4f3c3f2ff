#include "process/CProcess.h"

#include "framework/core/NSyncObject.h"
#include "framework/core/OwnerThread.h"

void CProcess::Attach(int32_t key, uint32_t peer_address) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  {
    NSyncObject sync(lock_);
    connection_key_ = key;
    peer_address_ = peer_address;
  }
  // Outside the lock: OnConnect takes it again for the handler's own state.
  OnConnect();
}

int32_t CProcess::GetConnectionKey() {
  NSyncObject sync(lock_);
  return connection_key_;
}

uint32_t CProcess::GetPeerAddress() {
  NSyncObject sync(lock_);
  return peer_address_;
}
