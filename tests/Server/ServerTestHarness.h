// The framework a listening server needs, on loopback with a manual clock: the
// test itself plays the process-manager thread and calls ProcessAll().
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "Server/CServerMgr.h"
#include "Server/UserServer/CUserServer.h"
#include "Server/ZoneServer/CZoneServer.h"
#include "framework/core/NMessageMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/platform/Clock.h"
#include "framework/platform/ManualClock.h"
#include "framework/platform/Socket.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserVerify.h"
#include "shell/log/NOutputTextMgr.h"

class ServerTestHarness : public ::testing::Test {
 protected:
  static constexpr uint32_t kLoopback = 0x0100007F;

  void SetUp() override {
    ASSERT_TRUE(NMessageMgr::CreateInstance());
    ASSERT_TRUE(NDataTransferMgr::CreateInstance());
    ASSERT_TRUE(NOutputTextMgr::CreateInstance());
    // The client handlers behind the sessions reach the account tables.
    ASSERT_TRUE(users_.Make());
    ASSERT_TRUE(pending_logins_.Make());
    ASSERT_TRUE(keep_times_.Make());
    ASSERT_TRUE(NNetworkMgr::CreateInstance());
    ASSERT_TRUE(InstanceNNetworkMgr()->StartWorkers());
    ASSERT_TRUE(CServerMgr::CreateInstance({kLoopback, 0, kLoopback, 0}));
    ASSERT_TRUE(InstanceCServerMgr()->StartAll());
  }
  void TearDown() override {
    for (platform::SocketHandle client : clients_) platform::Socket::Close(client);
    if (InstanceCServerMgr() != nullptr) InstanceCServerMgr()->StopAll();
    InstanceNNetworkMgr()->StopWorkers();
    CServerMgr::DestroyInstance();
    NNetworkMgr::DestroyInstance();
    keep_times_.Reset();
    pending_logins_.Reset();
    users_.Reset();
    NOutputTextMgr::DestroyInstance();
    NDataTransferMgr::DestroyInstance();
    NMessageMgr::DestroyInstance();
  }

  platform::SocketHandle Connect(uint16_t port) {
    int error = 0;
    platform::SocketHandle client = platform::Socket::Connect(kLoopback, port, &error);
    EXPECT_NE(client, platform::kInvalidSocket) << error;
    clients_.push_back(client);
    return client;
  }

  // Passes (with a real pause between them, for the accept thread and the
  // network workers) until `done` or a generous real-time bound.
  template <class Done>
  bool PassUntil(Done done) {
    for (int i = 0; i < 5000; ++i) {
      InstanceCServerMgr()->ProcessAll();
      if (done()) return true;
      platform::SleepMs(1);
    }
    return false;
  }

  platform::ScopedManualClock clock_{50000};
  std::vector<platform::SocketHandle> clients_;

 private:
  NSingletonSlot<CUserList> users_;
  NSingletonSlot<CUserAuthenticate> pending_logins_;
  NSingletonSlot<CUserVerify> keep_times_;
};
