#include "process/CZoneSvrProcess.h"

#include <cstring>
#include <optional>
#include <utility>

#include "db/CCharacterDB.h"
#include "framework/core/LogMacros.h"
#include "framework/core/OwnerThread.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Clock.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CAccountRegistry.h"
#include "process/CUserList.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "process/ProcessMetrics.h"
#include "process/CZoneSessionLink.h"
#include "process/ZoneBroadcast.h"
#include "protocol/AccountPackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "shell/config/ServerSettings.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

// A line for the main log (whatever its switch says) and the status window.
template <class... Args>
void Notice(const char* format, Args... args) {
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) notices->Print(format, args...);
  MAIN_LOG_ALWAYS(format, args...);
}

void BroadcastZoneState(int32_t zsid, bool connected, bool full) {
  protocol::HZ_ZONE_STATE state;
  state.zsid = zsid;
  state.connected = connected ? 1 : 0;
  state.full = full ? 1 : 0;
  BroadcastPacket(state);
}

// The account's user record when it matches an arrival reported by zone
// server `zsid`: same authentication code, same character, handed to that
// zone server.
std::optional<UserRecord> MatchingRecord(uint32_t aid, int32_t gid, uint32_t auth_code,
                                         int32_t zsid) {
  CUserList* users = InstanceCUserList();
  std::optional<UserRecord> record = users->Get(aid);
  if (!record || record->auth_code != auth_code || static_cast<int32_t>(record->gid) != gid ||
      record->zone_server_id != zsid) {
    return std::nullopt;
  }
  return record;
}

CZoneSvrProcess::CharacterSource& CharacterSourceSlot() {
  static CZoneSvrProcess::CharacterSource source;
  return source;
}

// The arriving character as stored now: the user record only says which
// character was handed over, not whether it still exists or where it sits.
std::optional<CHARINFO> StoredCharacter(uint32_t aid, int32_t gid) {
  if (CharacterSourceSlot()) return CharacterSourceSlot()(aid, gid);
  CCharacterDB* database = InstanceCCharacterDB();
  const DBResult<CHARINFO> character = database->GetCharacter(static_cast<int32_t>(aid), gid);
  if (!character.ok()) return std::nullopt;
  return character.value();
}

}  // namespace

template <class P>
bool CZoneSvrProcess::SendPacket(const P& packet) {
  return session_ != nullptr && session_->Send(protocol::InPlace(packet));
}

void CZoneSvrProcess::SetCharacterSource(CharacterSource source) {
  CharacterSourceSlot() = std::move(source);
}

bool CZoneSvrProcess::Disconnect(int32_t /*key*/, uint32_t /*delay_ms*/) { return true; }

bool CZoneSvrProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  return session_ != nullptr && session_->Send(packet, length);
}

bool CZoneSvrProcess::OnConnect() {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  listen_port_ = 0;
  const uint32_t address = GetPeerAddress();
  // Attach runs once with address 0 when the handler is reset; only a real
  // connection is reported.
  if (address != 0) Notice("Zone server %s connected.", NIPAddr(address).ToString());
  return true;
}

void CZoneSvrProcess::OnDisconnect(const char* /*source*/, int32_t /*line*/) {}

int32_t CZoneSvrProcess::ThisZone() {
  return session_ != nullptr && session_->IsAuthenticated() ? session_->GetAuthenticatedZSID() : 0;
}

const CZoneSvrProcess::Routes& CZoneSvrProcess::GetRoutes() {
  static const Routes routes = [] {
    Routes r;
    using Z = CZoneSvrProcess;
    r.On<&Z::OnAuth>(Gate::kAnyTime);
    r.On<&Z::OnLivePing>(Gate::kAnyTime);
    r.On<&Z::OnUserCountLimit>(Gate::kAuthenticated);
    r.On<&Z::OnUserCount>(Gate::kAuthenticated);
    r.On<&Z::OnUserZone>(Gate::kAuthenticated);
    r.On<&Z::OnAccountNotice>(Gate::kAuthenticated);
    r.On<&Z::OnUserLeave>(Gate::kAuthenticated);
    r.On<&Z::OnUserLeaveCount>(Gate::kAuthenticated);
    r.On<&Z::OnUserLogout>(Gate::kAuthenticated);
    r.On<&Z::OnUserLogoutCount>(Gate::kAuthenticated);
    r.On<&Z::OnPlayerCheck>(Gate::kAuthenticated);
    r.On<&Z::OnPlayerStay>(Gate::kAuthenticated);
    r.On<&Z::OnUserKeep>(Gate::kAuthenticated);
    // Packets a zone server may send that need no action.
    r.On<&Z::Ignore<protocol::ZH_Ignored_0211>>(Gate::kAuthenticated);
    r.On<&Z::Ignore<protocol::ZH_Ignored_2904>>(Gate::kAuthenticated);
    r.On<&Z::Ignore<protocol::ZH_Ignored_2908>>(Gate::kAuthenticated);
    r.On<&Z::Ignore<protocol::ZH_Ignored_2912>>(Gate::kAuthenticated);
    r.On<&Z::Ignore<protocol::ZH_Ignored_29BB>>(Gate::kAuthenticated);
    r.On<&Z::Ignore<protocol::ZH_Ignored_29EB>>(Gate::kAuthenticated);
    r.On<&Z::Ignore<protocol::ZH_Ignored_2A7F>>(Gate::kAuthenticated);
    return r;
  }();
  return routes;
}

bool CZoneSvrProcess::ProcessPacket(int32_t /*key*/, const uint8_t* packet, uint16_t header,
                                    int32_t length) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const Routes::Route* route = GetRoutes().Find(header);
  if (route != nullptr && route->gate() == Gate::kAnyTime) {
    return route->Serve(*this, packet, length);
  }
  // Before authentication nothing a peer sends may change the lists or reach
  // the account server or another zone server.
  if (session_ == nullptr || !session_->IsAuthenticated()) return true;
  if (route == nullptr) {
    MAIN_LOG("Header not found, sent from Zone Server %d\n", header);
    return false;
  }
  return route->Serve(*this, packet, length);
}

bool CZoneSvrProcess::OnLivePing(const protocol::ZH_LivePing_2A91& /*ping*/) {
  SendPacket(protocol::HZ_LivePingAck_2A92{});
  return true;
}

bool CZoneSvrProcess::OnUserCountLimit(const protocol::ZH_USER_COUNT_LIMIT& report) {
  const int32_t zsid = ThisZone();
  InstanceCZoneServerList()->SetUserLimit(zsid, report.user_limit);
  UpdateCount(zsid, report.user_count);
  return true;
}

bool CZoneSvrProcess::OnUserCount(const protocol::ZH_USER_COUNT& report) {
  UpdateCount(ThisZone(), report.user_count);
  return true;
}

bool CZoneSvrProcess::OnUserZone(const protocol::ZH_USER_ZONE& report) {
  // A player moving on is reported by the zone he is on, before the next
  // zone checks his arrival against the recorded zone. Only that zone may
  // move him: another could otherwise claim any account and then report
  // for it as its host.
  CUserList* users = InstanceCUserList();
  if (Hosts(report.aid, "ZH_USER_ZONE")) {
    if (std::optional<UserRecord> record = users->Get(report.aid)) {
      record->zone_server_id = report.zsid;
      record->zone_reported = 1;
      users->Put(report.aid, *record);
    }
  }
  protocol::HZ_USER_ZONE_ACK ack;
  ack.aid = report.aid;
  ack.value = report.value;
  SendPacket(ack);
  return true;
}

bool CZoneSvrProcess::OnAccountNotice(const protocol::ZH_AccountNotice_297E& notice) {
  protocol::HA_ZoneNotice_297F passed;
  passed.value = notice.value;
  SendPacketToAccountServer(passed);
  return true;
}

bool CZoneSvrProcess::OnUserLeave(const protocol::ZH_USER_LEAVE& leave) {
  OnLeave(leave.aid, leave.kind);
  return true;
}

bool CZoneSvrProcess::OnUserLeaveCount(const protocol::ZH_USER_LEAVE_COUNT& leave) {
  if (leave.user_count >= 0) UpdateCount(ThisZone(), static_cast<uint32_t>(leave.user_count));
  OnLeave(leave.aid, leave.kind);
  return true;
}

bool CZoneSvrProcess::OnUserLogout(const protocol::ZH_USER_LOGOUT& logout) {
  OnLogout(logout.aid);
  return true;
}

bool CZoneSvrProcess::OnUserLogoutCount(const protocol::ZH_USER_LOGOUT_COUNT& logout) {
  if (logout.user_count >= 0) UpdateCount(ThisZone(), static_cast<uint32_t>(logout.user_count));
  OnLogout(logout.aid);
  return true;
}

bool CZoneSvrProcess::OnUserKeep(const protocol::ZH_USER_KEEP& keep) {
  // The account server still hears of it; the keep time here is only for
  // an account this zone was handed.
  if (Hosts(keep.aid, "ZH_USER_KEEP")) {
    InstanceCUserVerify()->Set(keep.aid, kUserKeepMs);
  }
  protocol::HA_USER_KEEP to_account;
  to_account.aid = keep.aid;
  SendPacketToAccountServer(to_account);
  return true;
}

bool CZoneSvrProcess::OnAuth(const protocol::ZH_AUTH& auth) {
  CZoneServerList* zones = InstanceCZoneServerList();
  if (session_ == nullptr) return false;
  const int32_t port = auth.listen_port;
  // The packet's own address only selects the entry; ZSID 0 is the lookup's
  // "none" and never a zone. A connection authenticates as one zone only.
  const int32_t found = zones->FindZSID(auth.address, port);
  if (found == 0 || found != auth.zsid ||
      (session_->IsAuthenticated() && session_->GetAuthenticatedZSID() != found)) {
    Notice("Zone Auth Failed. (ZSID:%d, ZoneListenPort:%d)", found, port);
    return false;
  }
  listen_port_ = port;
  // The connection's real address must be registered for that same zone, so
  // the host of one zone cannot speak for another.
  const uint32_t peer = GetPeerAddress();
  if (!zones->IsRegisteredFor(found, peer, listen_port_)) {
    Notice("not zone server connected %s\n", NIPAddr(peer).ToString());
    return false;
  }
  session_->SetAuthenticated(found);
  // The newest connection of a zone server holds it: a zone server that
  // restarted is served at once, and the old link, which may look open for a
  // long while after its host went away, is closed without marking it down.
  const CZoneServerList::HoldResult hold = zones->Hold(found, session_);
  if (hold.previous != nullptr) {
    hold.previous->Supersede();
    Notice("Zone server %d authenticated again from %s; its previous connection is closed.", found,
           NIPAddr(peer).ToString());
  }
  BroadcastZoneState(found, true, false);
  for (const ZoneServerEntry& other : zones->ChangedBefore(hold.change_number)) {
    if (other.connected == 0) continue;
    protocol::HZ_ZONE_STATE state;
    state.zsid = other.zsid;
    state.connected = 1;
    state.full = other.full;
    SendPacket(state);
  }
  SendPacket(protocol::HZ_AUTH_OK{});
  Notice("Zone Auth Completed. (ZSID:%d, Port:%d)", found, port);
  return true;
}

void CZoneSvrProcess::OnSessionClosed() {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  if (session_ == nullptr || !session_->IsAuthenticated()) return;
  const int32_t zsid = session_->GetAuthenticatedZSID();
  CZoneServerList* zones = InstanceCZoneServerList();
  // A connection that no longer holds its zone (another one authenticated as
  // it since) leaves the zone's state to the holder.
  if (zones->Release(zsid, session_) == 0) return;
  BroadcastZoneState(zsid, false, false);
}

void CZoneSvrProcess::UpdateCount(int32_t zsid, uint32_t count) {
  CZoneServerList* zones = InstanceCZoneServerList();
  const CZoneServerList::CountResult result = zones->UpdateUserCount(zsid, count);
  if (result.changed) BroadcastZoneState(zsid, true, result.full);
}

bool CZoneSvrProcess::Hosts(uint32_t aid, const char* report) {
  constexpr uint32_t kLogEveryMs = 60000;
  CUserList* users = InstanceCUserList();
  const std::optional<UserRecord> record = users->Get(aid);
  const int32_t zsid = ThisZone();
  if (record && record->zone_server_id == zsid) return true;
  const uint32_t now = platform::timeGetTime();
  if (foreign_logged_ && now - foreign_logged_at_ < kLogEveryMs) {
    ++foreign_unlogged_;
    return false;
  }
  MAIN_LOG_ALWAYS("Zone Server %d: %s for AID(%d), an account it does not host, ignored "
                  "(%u more not logged in the last minute)",
                  zsid, report, static_cast<int32_t>(aid), foreign_unlogged_);
  foreign_logged_ = true;
  foreign_logged_at_ = now;
  foreign_unlogged_ = 0;
  return false;
}

void CZoneSvrProcess::OnLeave(uint32_t aid, uint8_t kind) {
  if (kind == protocol::LeaveKind::kMovedOn) return;
  if (!Hosts(aid, "ZH_USER_LEAVE")) return;
  // A player who left the world enters the character password again; only a
  // logout is the account server's to hear.
  GetAccountRegistry().Leave(aid, kind == protocol::LeaveKind::kLogout
                                      ? CAccountRegistry::LeaveReason::kZoneLogout
                                      : CAccountRegistry::LeaveReason::kZoneLeft);
}

void CZoneSvrProcess::OnLogout(uint32_t aid) {
  // Answered in any case (the answer changes nothing), so that a zone server
  // that lost track of an account is not left waiting.
  // Back at character select the account need not enter its code again.
  if (Hosts(aid, "ZH_USER_LOGOUT")) {
    GetAccountRegistry().Leave(aid, CAccountRegistry::LeaveReason::kBackToSelect);
  }
  protocol::HZ_LOGOUT_ACK ack;
  ack.aid = aid;
  SendPacket(ack);
}

void CZoneSvrProcess::OnPlayerCheck(const protocol::ZH_PLAYER_CHECK& check) {
  const std::optional<UserRecord> record =
      MatchingRecord(check.aid, check.gid, check.auth_code, ThisZone());
  // A character deleted, reserved for deletion or moved since the hand-off
  // is answered as the database has it.
  const std::optional<CHARINFO> stored =
      record ? StoredCharacter(check.aid, check.gid) : std::nullopt;
  protocol::HZ_PLAYER_CHECK answer;
  answer.aid = check.aid;
  const bool accepted = stored && stored->deleteReserveTime == 0;
  (accepted ? GetProcessMetrics().arrivals_confirmed : GetProcessMetrics().arrivals_refused).Add();
  if (!accepted) {
    SendPacket(answer);
    return;
  }
  const uint8_t not_reported = record->zone_reported == 0 ? 1 : 0;
  protocol::HZ_PLAYER_INFO info;
  info.aid = check.aid;
  info.zone_not_reported = not_reported;
  info.value1 = info.value2 = info.value3 = 100;
  info.service_value = GetServerSettings().server_type != 0 ? 600 : 300;
  SendPacket(info);
  answer.accepted = 1;
  // The first 23 characters of the name, zero-filled.
  std::memcpy(answer.account_name, record->account_name, sizeof answer.account_name - 1);
  answer.gid = check.gid;
  answer.slot = stored->slot;
  answer.zone_not_reported = not_reported;
  SendPacket(answer);
}

void CZoneSvrProcess::OnPlayerStay(const protocol::ZH_PLAYER_STAY& stay) {
  const int32_t zsid = ThisZone();
  UpdateCount(zsid, stay.user_count);
  if (MatchingRecord(stay.aid, stay.gid, stay.auth_code, zsid)) {
    InstanceCUserVerify()->Set(stay.aid, kUserKeepMs);
    protocol::HA_USER_IN_ZONE in_zone;
    in_zone.aid = stay.aid;
    SendPacketToAccountServer(in_zone);
    return;
  }
  // Every zone server drops an account whose stay no record backs.
  protocol::HZ_DISCONNECT_EX drop;
  drop.aid = stay.aid;
  BroadcastPacket(drop);
}
