// The set-up the client handler tests share: the private database's pools
// (each test names its own), the character database and the account tables
// made in the server's start order and ended in reverse, the server settings
// restored afterwards, and one client handler bound to a recording session
// that the account protocol admits through a recording account link. The
// manual clock is there before the handlers are made. One test thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "db/CCharacterDB.h"
#include "db/DbLayerFixture.h"
#include "framework/core/NSingleton.h"
#include "framework/platform/ManualClock.h"
#include "process/CAccountLink.h"
#include "process/CAccountProcess.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "shell/config/ServerSettings.h"
#include "support/RecordingAccountLink.h"
#include "support/RecordingUserSession.h"

class ClientHandlerFixture : public testdb::DbLayerFixture {
 protected:
  static constexpr int32_t kMaxUserSlots = 9;

  // `tick`: the manual clock's first reading.
  explicit ClientHandlerFixture(uint32_t tick) : clock_{tick} {}

  // Opens `pools`, sets the settings `change` makes of the saved ones (the
  // slot count is kMaxUserSlots), makes the components and binds the handlers.
  void OpenClientHandler(const Pools& pools,
                         const std::function<void(ServerSettings&)>& change = {}) {
    OpenPools(pools);
    saved_ = GetServerSettings();
    ServerSettings settings = saved_;
    settings.max_user_slots = kMaxUserSlots;
    if (change) change(settings);
    SetServerSettings(settings);
    components_.emplace();
    ASSERT_TRUE(components_->Make());
    SetAccountLink(&link_);
    SetAccountProtocolUp(true);
    account_.SetLink(&link_);
    user_.SetSession(&session_);
  }
  // Ends what OpenClientHandler began; a test's own components end before.
  void TearDown() override {
    SetAccountProtocolUp(false);
    SetAccountLink(nullptr);
    components_.reset();
    SetServerSettings(saved_);
    DbLayerFixture::TearDown();
  }

  platform::ScopedManualClock clock_;
  ServerSettings saved_;
  RecordingAccountLink link_;
  RecordingUserSession session_;
  CAccountProcess account_;
  CUserProcess user_;

 private:
  // Members in the order start-up makes them, so they end in reverse.
  struct Components {
    bool Make() {
      return users.Make() && pending_logins.Make() && keep_times.Make() && zone_servers.Make() &&
             character_db.Make(kMaxUserSlots);
    }
    NSingletonSlot<CUserList> users;
    NSingletonSlot<CUserAuthenticate> pending_logins;
    NSingletonSlot<CUserVerify> keep_times;
    NSingletonSlot<CZoneServerList> zone_servers;
    NSingletonSlot<CCharacterDB> character_db;
  };
  std::optional<Components> components_;
};
