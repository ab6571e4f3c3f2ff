#include "process/CUserProcess.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "db/CCharacterDB.h"
#include "db/CHARINFO_WIRE.h"
#include "db/CMapInfoList.h"
#include "framework/core/OwnerThread.h"
#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Clock.h"
#include "framework/core/LogMacros.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CAccountRegistry.h"
#include "process/CPasswordCheck.h"
#include "process/CUserList.h"
#include "process/CUserSessionLink.h"
#include "process/CZoneServerList.h"
#include "process/user/ClientRoutes.h"
#include "process/user/CUserEnterCommand.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "shell/config/CCharacterConfig.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/CEnterTraceLog.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/config/ServerSettings.h"

namespace {

// Shared by all handlers and atomic, so it is read and set without any handler's lock_.
std::atomic<int32_t> g_own_server_id{0};

}  // namespace

int32_t CUserProcess::DeleteDelaySeconds() {
  const CCharacterConfig* config = InstanceCCharacterConfig();
  // Without a configuration object the delay falls back to 60 seconds.
  return config != nullptr ? config->GetDeleteDelaySecond() : 60;
}

int32_t CUserProcess::PageCount() {
  // 64-bit: start-up keeps MAX_USER_SLOT within 0..255, but the sum must not
  // overflow whatever the setting holds; a negative setting has no pages.
  const int64_t slots = std::max<int64_t>(0, GetServerSettings().max_user_slots);
  // Rounds up to three slots a page: 9 slots give 11 / 3 = 3 pages, 10 give 12 / 3 = 4, and 0
  // gives none.
  return static_cast<int32_t>((slots + 2) / 3);
}


void CUserProcess::SetOwnServerId(int32_t sid) { g_own_server_id.store(sid); }

int32_t CUserProcess::GetOwnServerId() { return g_own_server_id.load(); }

bool CUserProcess::Disconnect(int32_t key, uint32_t delay_ms) {
  // A key kept from an earlier connection must not close the one served now. With the right key
  // the result is true even when no session is bound.
  if (key != GetConnectionKey()) return false;
  if (session_ != nullptr) {
    session_->SetDeadline(platform::timeGetTime() + delay_ms, CUserSessionLink::kDelayedClose);
  }
  return true;
}

bool CUserProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  // The key is not compared, so the packet goes to whichever session is bound now. A caller
  // holding an older key has to check it first, as OnAccountAnswer does.
  return session_ != nullptr && session_->Send(packet, length);
}

void CUserProcess::ClearPaging() {
  list_.pages_requested = 0;
  list_.next_index = 0;
  list_.all_sent = false;
}

bool CUserProcess::OnConnect() {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  ++connects_;
  entered_ = false;
  request_.requested = false;
  serving_ = true;
  request_.aid = 0;
  selection_.selecting = false;
  selection_.handed_off = false;
  aid_ = 0;
  list_.characters.clear();
  selection_.password_index = SIZE_MAX;
  selection_.wrong_passwords = 0;
  // Without the account server nothing can be decided; the connection stays.
  if (!IsAccountProtocolUp()) return true;
  // The permission check needs the connection's address and a session to
  // refuse on. Of the handler's connect calls for one connection (released,
  // attached to the address, bound to the session) only the last has both,
  // so each connection is checked once, with its real address.
  CPermissionIpList& permission = InstanceCPermissionIpList();
  const uint32_t address = GetPeerAddress();
  if (session_ != nullptr && permission.IsCheckOn() && !permission.IsListed(address)) {
    MAIN_LOG("insied IP %s  ", CPermissionIpList::DottedAddress(address).c_str());
    SendAccountIdPrefix(0);
    CountRefusal(ProcessMetrics::kPermission);
    SendRefuseNotice(protocol::HEADER_HC_REFUSE_NOTICE::kAddressNotPermitted, nullptr);
    Disconnect(GetConnectionKey(), 0);
    return true;
  }
  ClearPaging();
  return true;
}

void CUserProcess::OnDisconnect(const char* /*source*/, int32_t /*line*/) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  CAccountRegistry& accounts = GetAccountRegistry();
  const ClientRef me = ClientRef::Of(*this);
  // A login the account server has not answered yet ends with the
  // connection: a late acceptance then finds no entry, and the account
  // protocol ends that login at the account server (HA_LOGOUT).
  if (request_.aid != 0) accounts.ForgetLogin(request_.aid, me);
  if (aid_ != 0) {
    if (entered_ && !selection_.selecting) {
      accounts.Leave(aid_, CAccountRegistry::LeaveReason::kConnectionEnded, me);
    } else {
      // A record that stays (the character went to a zone server) no longer
      // names this handler, which will serve another connection.
      accounts.Detach(aid_, me);
    }
  }
  entered_ = false;
  selection_.selecting = false;
  serving_ = true;
  selection_.wrong_passwords = 0;
  aid_ = 0;
  request_.aid = 0;
  list_.characters.clear();
}

bool CUserProcess::ProcessPacket(int32_t /*key*/, const uint8_t* packet, uint16_t header,
                                 int32_t length) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const ClientRoutes::Route* row = ClientRoutes::Get().Find(header);
  if (!serving_) return true;  // closing after a password limit: nothing more is served
  if (row == nullptr) return false;  // not a packet this server serves: close
  if (row->gate() != ClientRoutes::Gate::kAnyTime && !entered_) return false;
  if (row->gate() == ClientRoutes::Gate::kBeforeHandOff && selection_.handed_off) return false;
  return row->Serve(*this, packet, length);
}

void CUserProcess::SendAccountIdPrefix(uint32_t aid) {
  const auto prefix = protocol::AccountIdPrefix(aid);
  Send(prefix.data(), static_cast<int32_t>(prefix.size()), GetConnectionKey(), false);
}

// An answer for a connection other than the one served now is dropped: the
// client that registered the login has gone and this object serves another.
void CUserProcess::OnAccountAnswer(int32_t key, const protocol::AH_LOGON& logon) {
  if (key == GetConnectionKey()) CUserEnterCommand::AccountAnswer(*this, logon);
}

void CUserProcess::OnAccountAnswer(int32_t key, const protocol::AH_LOGON_ERROR& error) {
  if (key == GetConnectionKey()) CUserEnterCommand::AccountAnswer(*this, error);
}

void CUserProcess::OnAdmitted(uint32_t aid) {
  aid_ = aid;
  entered_ = true;
  selection_.gid_handed_over = 0;
}

bool CUserProcess::LoadCharacters() {
  list_.characters.clear();
  if (!InstanceCCharacterDB()->GetCharInfo(static_cast<int32_t>(aid_), list_.characters).ok()) {
    MAIN_LOG("CCharacterDBBase::GetCharInfo failed with AID[%d]", static_cast<int32_t>(aid_));
    return false;
  }
  return true;
}

bool CUserProcess::ReloadCharInfo(int32_t deleted_slot) {
  CUserList* users = InstanceCUserList();
  const int32_t producible =
      users->Get(aid_).has_value() ? GetServerSettings().producible_slots : 0;
  const bool beyond_limit = std::any_of(list_.characters.begin(), list_.characters.end(),
                                        [&](const CHARINFO& c) { return c.slot >= producible; });
  if (beyond_limit) {
    std::vector<lcSortCharSlotData> order;
    for (const CHARINFO& c : list_.characters) {
      if (c.slot != deleted_slot) order.push_back({c.slot, c.GID});
    }
    std::sort(order.begin(), order.end(),
              [](const lcSortCharSlotData& a, const lcSortCharSlotData& b) { return a.slot < b.slot; });
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i].slot != static_cast<int32_t>(i)) {
        InstanceCCharacterDB()->UpdateCharNum(order[i].gid, static_cast<int32_t>(i));
      }
    }
  }
  if (!LoadCharacters()) return false;
  SendPageCount();
  ClearPaging();
  return true;
}

bool CUserProcess::UpdateCharInfoFromGID(int32_t gid) {
  if (!LoadCharacters()) return false;
  for (const CHARINFO& info : list_.characters) {
    if (info.GID == 0 || info.GID != gid) continue;
    const CHARINFO_WIRE wire =
        CHARINFO_WIRE::Build(info, platform::WallClockSeconds(), DeleteDelaySeconds());
    protocol::HEADER_HC_CHARINFO_UPDATE update;
    std::memcpy(update.record.data(), wire.data(), update.record.size());
    SendPacket(update);
    return true;
  }
  return false;
}

void CUserProcess::SendPageCount() {
  protocol::HEADER_HC_CHARLIST_PAGES pages;
  // Comes from the slot setting, not from the loaded characters, so an empty list still announces
  // its pages.
  pages.pages = static_cast<uint32_t>(PageCount());
  SendPacket(pages);
}

void CUserProcess::SendRefuseEnter(uint32_t aid, uint8_t code) {
  SendAccountIdPrefix(aid);
  protocol::HEADER_HC_REFUSE_ENTER refusal;
  refusal.code = code;
  SendPacket(refusal);
  Disconnect(GetConnectionKey(), kRefusalCloseDelayMs);
}

void CUserProcess::RefuseForSecondPassword(std::optional<uint32_t> close_after_ms) {
  protocol::HEADER_HC_REFUSE_ENTER refusal;
  refusal.code = protocol::HEADER_HC_REFUSE_ENTER::kSecondPasswordNotPassed;
  CountRefusal(ProcessMetrics::kSecondPassword);
  SendPacket(refusal);
  if (close_after_ms) Disconnect(GetConnectionKey(), *close_after_ms);
}

void CUserProcess::StopServing(uint32_t close_after_ms) {
  serving_ = false;
  Disconnect(GetConnectionKey(), close_after_ms);
}

void CUserProcess::CheckPassword(std::function<void()> run,
                                 std::function<void(bool current)> answer) {
  const uint32_t aid = aid_;
  const int32_t key = GetConnectionKey();
  // The handler outlives the check: session objects and their handlers are
  // pooled and never deleted while the server runs.
  CPasswordCheck::Start(aid, std::move(run), [this, aid, key, answer = std::move(answer)] {
    const bool current = GetConnectionKey() == key && aid_ == aid;
    answer(current);
    // The account's connection, this one or a newer one, held its packets.
    if (session_ != nullptr) session_->Resume();
    const std::optional<UserRecord> record = InstanceCUserList()->Get(aid);
    if (record && record->process != nullptr && record->process != this &&
        record->process->session_ != nullptr) {
      record->process->session_->Resume();
    }
  });
}

bool CUserProcess::IsHolding() const { return aid_ != 0 && CPasswordCheck::IsBusy(aid_); }

void CUserProcess::SendRefuseNotice(uint8_t code, const uint32_t* account_id_prefix) {
  if (account_id_prefix != nullptr) SendAccountIdPrefix(*account_id_prefix);
  protocol::HEADER_HC_REFUSE_NOTICE notice;
  notice.code = code;
  SendPacket(notice);
}

void CUserProcess::RefuseUnansweredLogin() {
  const uint32_t aid = request_.aid;
  if (aid != 0) GetAccountRegistry().ForgetLogin(aid, ClientRef::Of(*this));
  TRACE("[%d] fail no answer from ASVR", static_cast<int32_t>(aid));
  RefuseEnter(aid, kUnansweredLoginCode);
}

bool CUserProcess::RefuseEnter(uint32_t account_id, uint8_t reason) {
  if (session_ == nullptr) return false;
  session_->RefuseEnter(account_id, reason);
  return true;
}
