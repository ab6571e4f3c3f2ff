#include "framework/network/NWireBytes.h"
#include "process/CUserProcess.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>

#include "db/CCharacterDB.h"
#include "db/CHARINFO_WIRE.h"
#include "db/CMapInfoList.h"
#include "framework/core/NSyncObject.h"
#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Clock.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserSessionLink.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "shell/CCharacterConfig.h"
#include "shell/CCriticalErrorLog.h"
#include "shell/CEnterTraceLog.h"
#include "shell/CPermissionIpList.h"
#include "shell/ServerSettings.h"

namespace {

using wire::PutU16;
using wire::PutU32;
using wire::U32;

std::atomic<int32_t> g_own_server_id{0};

#define TRACE(...)                                                              \
  do {                                                                          \
    if (CEnterTraceLog* trace = InstanceCEnterTraceLog())                       \
      trace->Write(SourceFileName(__FILE__), __LINE__, __VA_ARGS__);            \
  } while (0)
#define MAIN_LOG(...)                                                           \
  do {                                                                          \
    if (CCriticalErrorLog* main_log = InstanceCCriticalErrorLog())              \
      main_log->Write(SourceFileName(__FILE__), __LINE__, __VA_ARGS__);         \
  } while (0)


bool IsAcceptance(uint16_t header) {
  return header == 0x2906 || header == 0x29D0 || header == 0x2A3A || header == 0x2AE0;
}

// Seconds a reserved deletion waits, for the records sent to the client.
int32_t DeleteDelaySeconds() {
  const CCharacterConfig* config = InstanceCCharacterConfig();
  return config != nullptr ? config->GetDeleteDelaySecond() : 60;
}

int32_t PageCount() { return (GetServerSettings().max_user_slots + 2) / 3; }

constexpr int32_t kSlotInfoLength = 29;   // HEADER_HC_SLOT_INFO
constexpr int32_t kPageCountLength = 6;   // HEADER_HC_CHARLIST_PAGES

void PutPageCount(uint8_t* at) {
  PutU16(at, CUserProcess::HEADER_HC_CHARLIST_PAGES);
  PutU32(at + 2, static_cast<uint32_t>(PageCount()));
}

}  // namespace

void CUserProcess::SetOwnServerId(int32_t sid) { g_own_server_id.store(sid); }

bool CUserProcess::Disconnect(int32_t key, uint32_t delay_ms) {
  if (key != GetConnectionKey()) return false;
  if (session_ != nullptr) {
    session_->SetDeadline(platform::timeGetTime() + delay_ms, CUserSessionLink::kDelayedClose);
  }
  return true;
}

bool CUserProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  return session_ != nullptr && session_->Send(packet, length);
}

void CUserProcess::ClearPaging() {
  pages_requested_ = 0;
  next_index_ = 0;
  all_sent_ = false;
}

bool CUserProcess::OnConnect() {
  ++connects_;
  {
    NSyncObject sync(lock_);
    entered_ = false;
    enter_requested_ = false;
    selecting_ = false;
    aid_ = 0;
    characters_.clear();
  }
  // Without the account server nothing can be decided; the connection stays.
  if (!IsAccountProtocolUp()) return true;
  CPermissionIpList& permission = InstanceCPermissionIpList();
  const uint32_t address = GetPeerAddress();
  if (permission.IsCheckOn() && !permission.IsListed(address)) {
    MAIN_LOG("insied IP %s  ", CPermissionIpList::DottedAddress(address).c_str());
    SendAccountIdPrefix(0);
    SendRefuseNotice(kAddressNotPermitted, nullptr);
    Disconnect(GetConnectionKey(), 0);
    return true;
  }
  ClearPaging();
  return true;
}

void CUserProcess::OnDisconnect(const char* /*source*/, int32_t /*line*/) {
  CUserList* users = InstanceCUserList();
  if (!selecting_ && aid_ != 0 && entered_) {
    if (users != nullptr) users->Remove(aid_);
    if (CUserVerify* keeps = InstanceCUserVerify()) keeps->Remove(aid_);
    uint8_t logout[11] = {};
    PutU16(logout, HA_LOGOUT);
    PutU32(logout + 6, aid_);
    logout[10] = 4;  // the client's connection ended
    SendToAccountServer(logout, sizeof logout);
  }
  // A record that stays (the character went to a zone server) no longer
  // names this handler, which will serve another connection.
  if (users != nullptr && aid_ != 0) {
    // Only a record that still names this connection: after a duplicate
    // login the record belongs to the newer connection.
    std::optional<UserRecord> record = users->Get(aid_);
    if (record && record->process == this && record->connection_key == GetConnectionKey()) {
      users->Take(aid_);
      record->process = nullptr;
      record->connection_key = 0;
      users->Put(aid_, *record);
    }
  }
  NSyncObject sync(lock_);
  entered_ = false;
  selecting_ = false;
  aid_ = 0;
  characters_.clear();
}

bool CUserProcess::ProcessPacket(int32_t /*key*/, const uint8_t* packet, uint16_t header,
                                 int32_t length) {
  if (header == HEADER_CH_ENTER) return OnEnter(packet);
  if (!entered_) return false;
  switch (header) {
    case HEADER_CH_CHARLIST_NEXT:
      return OnNextPage();
    case HEADER_CH_PING:
      OnPing(packet, length);
      return true;
    default:
      return false;  // not a packet this server serves (yet): close
  }
}

void CUserProcess::SendAccountIdPrefix(uint32_t aid) {
  uint8_t prefix[4];
  PutU32(prefix, aid);
  Send(prefix, sizeof prefix, GetConnectionKey(), false);
}

bool CUserProcess::OnEnter(const uint8_t* packet) {
  const uint32_t address = GetPeerAddress();
  if (session_ != nullptr && session_->GetDeadlineKind() == CUserSessionLink::kLoginDeadline) {
    session_->SetDeadline(0, CUserSessionLink::kDelayedClose);
  }
  TRACE("[%s] recv HEADER_CH_ENTER", NIPAddr(address).ToString());
  if (enter_requested_) {
    TRACE("[%s] fail duplicate auth request", NIPAddr(address).ToString());
    return false;
  }
  {
    NSyncObject sync(lock_);
    enter_requested_ = true;
  }
  const uint32_t aid = U32(packet + 2);
  const uint32_t auth_code = U32(packet + 6);
  CZoneServerList* zones = InstanceCZoneServerList();
  const uint32_t world_users = zones != nullptr ? zones->TotalUsers() : 0;
  if (CUserAuthenticate* pending = InstanceCUserAuthenticate()) {
    pending->Register(aid, PendingLogin{this, GetConnectionKey(), auth_code, address});
  }
  const int32_t limit = GetServerSettings().user_limit;
  if (limit > 0 && world_users >= static_cast<uint32_t>(limit)) {
    MAIN_LOG("BAN_MAX_CONNECT_USER_COUNT : AID[%d], CurUserCount[%d], SetUserCount[%d]",
             static_cast<int32_t>(aid), static_cast<int32_t>(world_users), limit);
    SendRefuseEnter(aid, kWorldFull);
    return true;
  }
  uint8_t login[23] = {};
  PutU16(login, HA_LOGIN);
  PutU32(login + 2, aid);
  PutU32(login + 6, auth_code);
  login[10] = packet[16] != 0 ? 1 : 0;
  PutU32(login + 11, world_users);
  PutU32(login + 15, static_cast<uint32_t>(g_own_server_id.load()));
  PutU32(login + 19, address);
  SendToAccountServer(login, sizeof login);
  TRACE("send ASVR HA_LOGIN AID(%d)", static_cast<int32_t>(aid));
  return true;
}

void CUserProcess::OnAccountAnswer(int32_t key, const uint8_t* packet, uint16_t header,
                                   int32_t length) {
  // The client that registered this login has gone; this object now serves
  // another connection.
  if (key != GetConnectionKey()) return;
  const uint32_t aid = U32(packet + 2);
  if (!IsAcceptance(header)) {
    const uint8_t code = length > 94 ? packet[94] : 0;
    MAIN_LOG("Recv [HEADER_HC_REFUSE_ENTER] ErrCode[%d]", code);
    SendRefuseEnter(aid, code);
    TRACE("[%d] fail unknwon header receive source hard coding", static_cast<int32_t>(aid));
    return;
  }
  {
    NSyncObject sync(lock_);
    characters_.clear();
    CCharacterDB* characters = InstanceCCharacterDB();
    const int32_t loaded =
        characters != nullptr
            ? characters->GetCharInfo(static_cast<int32_t>(aid), characters_).value
            : 0;
    ReturnFromRestrictedGround(loaded);
    aid_ = aid;
    entered_ = true;
    gid_handed_over_ = 0;
  }
  // The account-id prefix, the slot information and the page count leave in
  // one send: the same bytes, one system call instead of three.
  const ServerSettings& settings = GetServerSettings();
  uint8_t answer[4 + kSlotInfoLength + kPageCountLength] = {};
  PutU32(answer, aid);
  uint8_t* slots = answer + 4;
  PutU16(slots, HEADER_HC_SLOT_INFO);
  PutU16(slots + 2, kSlotInfoLength);
  slots[4] = static_cast<uint8_t>(settings.normal_user_slots);
  slots[5] = static_cast<uint8_t>(settings.premium_user_slots);
  slots[6] = static_cast<uint8_t>(settings.bill_user_slots);
  slots[7] = static_cast<uint8_t>(settings.producible_slots);
  slots[8] = static_cast<uint8_t>(settings.normal_user_slots);
  PutPageCount(slots + kSlotInfoLength);
  Send(answer, sizeof answer, GetConnectionKey(), false);
  ClearPaging();
}

bool CUserProcess::LoadCharacters() {
  characters_.clear();
  CCharacterDB* characters = InstanceCCharacterDB();
  if (characters == nullptr || !characters->GetCharInfo(static_cast<int32_t>(aid_), characters_).ok) {
    MAIN_LOG("CCharacterDBBase::GetCharInfo failed with AID[%d]", static_cast<int32_t>(aid_));
    return false;
  }
  return true;
}

bool CUserProcess::ReloadCharInfo(int32_t deleted_slot) {
  NSyncObject sync(lock_);
  CUserList* users = InstanceCUserList();
  const int32_t producible =
      users != nullptr && users->Get(aid_).has_value() ? GetServerSettings().producible_slots : 0;
  const bool beyond_limit = std::any_of(characters_.begin(), characters_.end(),
                                        [&](const CHARINFO& c) { return c.slot >= producible; });
  if (beyond_limit) {
    std::vector<lcSortCharSlotData> order;
    for (const CHARINFO& c : characters_) {
      if (c.slot != deleted_slot) order.push_back({c.slot, c.GID});
    }
    std::sort(order.begin(), order.end(),
              [](const lcSortCharSlotData& a, const lcSortCharSlotData& b) { return a.slot < b.slot; });
    if (CCharacterDB* characters = InstanceCCharacterDB()) {
      for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].slot != static_cast<int32_t>(i)) {
          characters->UpdateCharNum(order[i].gid, static_cast<int32_t>(i));
        }
      }
    }
  }
  if (!LoadCharacters()) return false;
  SendPageCount();
  ClearPaging();
  return true;
}

bool CUserProcess::UpdateCharInfoFromGID(int32_t gid) {
  NSyncObject sync(lock_);
  if (!LoadCharacters()) return false;
  for (const CHARINFO& info : characters_) {
    if (info.GID == 0 || info.GID != gid) continue;
    const CHARINFO_WIRE wire =
        CHARINFO_WIRE::Build(info, static_cast<int64_t>(std::time(nullptr)), DeleteDelaySeconds());
    uint8_t packet[2 + CHARINFO_WIRE::size()] = {};
    PutU16(packet, HEADER_HC_CHARINFO_UPDATE);
    std::memcpy(packet + 2, wire.data(), CHARINFO_WIRE::size());
    Send(packet, sizeof packet, GetConnectionKey(), false);
    return true;
  }
  return false;
}

void CUserProcess::SendPageCount() {
  uint8_t pages[kPageCountLength] = {};
  PutPageCount(pages);
  Send(pages, sizeof pages, GetConnectionKey(), false);
}

void CUserProcess::ReturnFromRestrictedGround(int32_t loaded) {
  const int32_t max_slots = GetServerSettings().max_user_slots;
  if (loaded < 1 || loaded > max_slots) return;
  const size_t count = std::min<size_t>(static_cast<size_t>(loaded), characters_.size());
  for (size_t i = 0; i < count; ++i) {
    CHARINFO& info = characters_[i];
    if (InstanceCMapInfoList().GetMapType(info.lastMap) != kRestrictedMapType) continue;
    std::memset(info.lastMap, 0, sizeof info.lastMap);
    std::memcpy(info.lastMap, info.restartMap, sizeof info.lastMap - 1);
    info.lastX = info.restartX;
    info.lastY = info.restartY;
    if (CCharacterDB* characters = InstanceCCharacterDB()) characters->UpdateCharStartMap(info.GID);
  }
}

bool CUserProcess::OnNextPage() {
  if (pages_requested_ >= PageCount()) {
    Disconnect(GetConnectionKey(), 0);
    return false;
  }
  ++pages_requested_;
  if (all_sent_) return true;
  CUserList* users = InstanceCUserList();
  if (users == nullptr || !users->Get(aid_).has_value()) return false;

  const size_t max_slots = static_cast<size_t>(std::max(0, GetServerSettings().max_user_slots));
  const int32_t delete_delay = DeleteDelaySeconds();
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<uint8_t> page(4);
  int32_t records = 0;
  while (records < kCharactersPerPage && next_index_ < max_slots &&
         next_index_ < characters_.size() && characters_[next_index_].GID != 0) {
    const CHARINFO_WIRE wire = CHARINFO_WIRE::Build(characters_[next_index_], now, delete_delay);
    page.insert(page.end(), wire.data(), wire.data() + CHARINFO_WIRE::size());
    ++next_index_;
    ++records;
  }
  PutU16(page.data(), HEADER_HC_CHARLIST_PAGE);
  PutU16(page.data() + 2, static_cast<uint16_t>(page.size()));
  if (next_index_ >= characters_.size()) {
    all_sent_ = true;
    // After a full last page, an empty page marks the end; it leaves with
    // the page in the same send.
    if (records == kCharactersPerPage) {
      const uint8_t end_mark[4] = {HEADER_HC_CHARLIST_PAGE & 0xFF, HEADER_HC_CHARLIST_PAGE >> 8, 4, 0};
      page.insert(page.end(), end_mark, end_mark + sizeof end_mark);
    }
  }
  Send(page.data(), static_cast<int32_t>(page.size()), GetConnectionKey(), false);
  return true;
}

void CUserProcess::OnPing(const uint8_t* packet, int32_t length) {
  Send(packet, length, GetConnectionKey(), false);
  const uint32_t aid = U32(packet + 2);
  if (aid != aid_) return;
  CUserVerify* keeps = InstanceCUserVerify();
  if (keeps == nullptr) return;
  const std::optional<uint32_t> set_at = keeps->Get(aid);
  if (!set_at) return;
  if (platform::timeGetTime() - *set_at < GetServerSettings().keep_alive_interval_ms) return;
  keeps->Set(aid, kUserKeepMs);
  uint8_t keep[6] = {};
  PutU16(keep, HA_USER_KEEP);
  PutU32(keep + 2, aid);
  SendToAccountServer(keep, sizeof keep);
}

void CUserProcess::SendRefuseEnter(uint32_t aid, uint8_t code) {
  SendAccountIdPrefix(aid);
  const uint8_t refusal[3] = {HEADER_HC_REFUSE_ENTER & 0xFF, HEADER_HC_REFUSE_ENTER >> 8, code};
  Send(refusal, sizeof refusal, GetConnectionKey(), false);
  Disconnect(GetConnectionKey(), kRefusalCloseDelayMs);
}

void CUserProcess::SendRefuseNotice(uint8_t code, const uint32_t* account_id_prefix) {
  if (account_id_prefix != nullptr) SendAccountIdPrefix(*account_id_prefix);
  const uint8_t notice[3] = {kRefuseNoticeHeader & 0xFF, kRefuseNoticeHeader >> 8, code};
  Send(notice, sizeof notice, GetConnectionKey(), false);
}

bool CUserProcess::RefuseEnter(uint32_t account_id, uint8_t reason) {
  if (session_ == nullptr) return false;
  session_->RefuseEnter(account_id, reason);
  return true;
}
