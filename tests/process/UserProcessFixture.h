// A client protocol handler in process: bound to a recording session,
// admitted through the account protocol and its tables, on the private
// database's game pool. Tests of the client's commands derive from it; one
// test thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/CCharacterDB.h"
#include "db/DbLayerFixture.h"
#include "framework/core/OwnerThread.h"
#include "framework/platform/ManualClock.h"
#include "process/CAccountLink.h"
#include "process/CAccountProcess.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserSessionLink.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "shell/config/ServerSettings.h"
#include "shell/filter/CPermissionIpList.h"
#include "sql/DbCall.h"
#include "support/ClientHandlerFixture.h"
#include "support/RecordingAccountLink.h"
#include "tools/peersim/AccountServerSimulator.h"
#include "support/RecordingUserSession.h"

using Bytes = std::vector<uint8_t>;

using RecordingSession = RecordingUserSession;

// Seventeen bytes: the packet id 0x65 low byte first, then the aid in bytes 2 to 5, low byte
// first, and zeros for the rest. Aid 2000004 is 0x1E8484, so those four bytes are 84 84 1E 00.
inline Bytes EnterPacket(uint32_t aid) {
  Bytes enter(17, 0);
  enter[0] = 0x65;
  for (int i = 0; i < 4; ++i) enter[2 + i] = static_cast<uint8_t>(aid >> (8 * i));
  return enter;
}

class UserProcessFixture : public ClientHandlerFixture {
 protected:
  static constexpr uint32_t kClientAddress = 0x0100007F;
  static constexpr uint32_t kNow = 100000;

  UserProcessFixture() : ClientHandlerFixture(kNow) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        OpenClientHandler({{"character", {"character", 2}}},
                          [](ServerSettings& settings) { settings.producible_slots = 3; }));
    user_.Attach(1, kClientAddress);
  }
  void TearDown() override {
    InstanceCPermissionIpList().SetCheckOn(false);
    ClientHandlerFixture::TearDown();
  }
  static void SetUserLimit(int32_t limit) {
    ServerSettings settings = GetServerSettings();
    settings.user_limit = limit;
    SetServerSettings(settings);
  }
  bool Deliver(const Bytes& packet) {
    return user_.ProcessPacket(user_.GetConnectionKey(), packet.data(),
                               static_cast<uint16_t>(packet[0] | (packet[1] << 8)),
                               static_cast<int32_t>(packet.size()));
  }
  // The account server admits the account: its answer goes through the account protocol.
  void Admit(uint32_t aid) {
    AccountServerSimulator::Account account;
    account.name = "alice";
    const Bytes logon = AccountServerSimulator::BuildLogon(0x2906, aid, account);
    account_.ProcessPacket(0, logon.data(), 0x2906, static_cast<int32_t>(logon.size()));
  }
  void EnterAndAdmit(uint32_t aid) {
    ASSERT_TRUE(Deliver(EnterPacket(aid)));
    Admit(aid);
    ASSERT_TRUE(user_.IsEntered());
  }
  // The records of every page the client asks for until the list is complete.
  std::vector<int32_t> PagedSlots() {
    std::vector<int32_t> slots;
    for (int page = 0; page < 3; ++page) {
      session_.sent.clear();
      if (!Deliver({0xA1, 0x09})) break;
      for (const Bytes& packet : session_.sent) {
        for (size_t at = 4; at + 155 <= packet.size(); at += 155) slots.push_back(packet[at + 118]);
      }
    }
    return slots;
  }
  static int32_t Make(uint32_t aid, int32_t slot) {
    const std::string name = "u" + std::to_string(aid) + "s" + std::to_string(slot);
    if (!testdb::Run("character", "SELECT admin_add_character(" + std::to_string(aid) + ", " +
                                      std::to_string(slot) + ", '" + name + "', 0, 'town01', 1, 1)")) {
      return 0;
    }
    std::vector<CHARINFO> list;
    InstanceCCharacterDB()->GetCharInfo(static_cast<int32_t>(aid), list);
    for (const CHARINFO& c : list) {
      if (c.slot == slot) return c.GID;
    }
    return 0;
  }
  static void Clean(uint32_t aid) {
    ASSERT_TRUE(testdb::Run("character", "DELETE FROM charinfo WHERE aid = " + std::to_string(aid)));
  }

  // The test thread plays the process-manager thread: a worker that calls a
  // handler or a table directly stops the test (checked builds).
  OwnerThread::Scope process_manager_{ProcessManagerThread()};
};
