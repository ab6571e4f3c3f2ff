/*
 * Stores a connection's key and peer address before running the handler's OnConnect, so that an
 * override can already read both there.
 */
#include "process/CProcess.h"

#include "framework/core/OwnerThread.h"

void CProcess::Attach(int32_t key, uint32_t peer_address) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  connection_key_ = key;
  peer_address_ = peer_address;
  OnConnect();
}

int32_t CProcess::GetConnectionKey() const {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  return connection_key_;
}

uint32_t CProcess::GetPeerAddress() const {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  return peer_address_;
}
