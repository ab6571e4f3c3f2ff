/*
 * Turns what the account server sends into changes of the account tables, orders to client
 * connections and broadcasts to the zone servers. ProcessPacket finds the header's route in a
 * table built once, and the route serves the packet through its handler. A logon answer first uses
 * up the pending login that its client registered; only if that client is still there does the
 * account get a user record through the account registry, and then the zone servers and the
 * client's handler are told, in that order. Packets to the account server leave through the link
 * set with SetLink. The packet and connection entry points are bound to the process-manager
 * thread.
 */
#include "process/CAccountProcess.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "framework/core/OwnerThread.h"
#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/LocalTime.h"
#include "framework/core/LogMacros.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CAccountRegistry.h"
#include "process/ProcessMetrics.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/ZoneBroadcast.h"
#include "protocol/AccountPackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "shell/log/CCriticalErrorLog.h"
#include "shell/log/CEnterTraceLog.h"
#include "shell/log/NOutputTextMgr.h"
#include "shell/config/ServerSettings.h"

namespace {

// The text is a printf format, so the caller must pass the account name first and the reason as an
// int second. Null means the reason has no text: OnDisconnectOrder then writes no log line but
// still drops the client.
const char* DisconnectReasonText(uint8_t reason) {
  switch (reason) {
    case 6: return "ProcessPacket_Disconnect - %s  reason: BAN_NOT_SETTLED(%d)\n";
    case 9: return "ProcessPacket_Disconnect - %s  reason: BAN_IP_OVERFLOW(%d)\n";
    case 10: return "ProcessPacket_Disconnect - %s  reason: BAN_PAY_OUT(%d)\n";
    case 11: return "ProcessPacket_Disconnect - %s  reason: BAN_PAY_SUSPEND(%d)\n";
    case 12: return "ProcessPacket_Disconnect - %s  reason: BAN_PAY_CHANGE(%d)\n";
    case 13: return "ProcessPacket_Disconnect - %s  reason: BAN_PAY_WRONGIP(%d)\n";
    case 14: return "ProcessPacket_Disconnect - %s  reason: BAN_PAY_PNGAMEROOM(%d)\n";
    case 100: return "ProcessPacket_Disconnect - %s  reason: BAN_PC_IP_UNFAIR(%d)\n";
    case 113:
      return "ProcessPacket_Disconnect - %s  reason: (BAN_SHUTDOWN_TEENAGER || "
             "BAN_PLANNED_TIME_SHUTDOWN) - (%d)\n";
    case 114: return "ProcessPacket_Disconnect - %s  reason: BAN_BILLING_SERVER_ERROR(%d)\n";
    default: return nullptr;
  }
}

// The account's pending login, taken out of the table; none when absent.
std::optional<PendingLogin> TakePending(uint32_t aid) {
  CUserAuthenticate* pending_table = InstanceCUserAuthenticate();
  return pending_table->Take(aid);
}

}  // namespace

// Answers success without touching the link; both arguments are ignored.
bool CAccountProcess::Disconnect(int32_t /*key*/, uint32_t /*delay_ms*/) { return true; }

// Needs SetLink first: without a link the packet is dropped and the answer is false. The key and
// the forced flag have no effect on this single link.
bool CAccountProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  return link_ != nullptr && link_->Send(packet, length);
}

bool CAccountProcess::OnConnect() {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const char* address = NIPAddr(GetPeerAddress()).ToString();
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    notices->Print("account server[%s] connected.", address);
  }
  MAIN_LOG_ALWAYS("[ASVR] account server[%s]  connected", address);
  // The member and the process-wide flag have to change together, here and in OnDisconnect,
  // because readers of the one do not look at the other.
  connected_ = true;
  SetAccountProtocolUp(true);
  return true;
}

void CAccountProcess::OnDisconnect(const char* source, int32_t line) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  connected_ = false;
  SetAccountProtocolUp(false);
  const char* address = NIPAddr(GetPeerAddress()).ToString();
  if (CCriticalErrorLog* log = InstanceCCriticalErrorLog()) {
    log->WriteAlways(source, line, "[ASVR] account server %s disconnected", address);
  }
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    notices->Print("account server[%s] disconnected.", address);
  }
}

// A packet whose id has no route makes ProcessPacket answer false, which closes the link. That is
// why even packets that need no action are listed, with Ignore. The function-local static is built
// on the first call and shared afterwards.
const CAccountProcess::Routes& CAccountProcess::GetRoutes() {
  static const Routes routes = [] {
    Routes r;
    using A = CAccountProcess;
    r.On<&A::OnLogon>();
    r.On<&A::OnLogonError>();
    r.On<&A::OnLogonRefused>();
    r.On<&A::OnDisconnectOrder>();
    r.On<&A::OnLimitInfo>();
    r.On<&A::PassOn<protocol::HZ_AccountNotice_2981, protocol::AH_ZoneNotice_2980>>();
    r.On<&A::PassOn<protocol::HZ_AccountNotice_2983, protocol::AH_ZoneNotice_2982>>();
    r.On<&A::OnValuesNotice>();
    r.On<&A::OnUserLimit>();
    r.On<&A::OnUnexpected>();
    // Packets the account server may send that need no action.
    r.On<&A::Ignore<protocol::AH_Ignored_297D>>();
    r.On<&A::Ignore<protocol::AH_Ignored_2A01>>();
    r.On<&A::Ignore<protocol::AH_Ignored_2A9D>>();
    return r;
  }();
  return routes;
}

bool CAccountProcess::ProcessPacket(int32_t /*key*/, const uint8_t* packet, uint16_t header,
                                    int32_t length) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  // Counted before the lookup, so a packet with an unknown header counts as well.
  NoteAccountPacket();
  const Routes::Route* route = GetRoutes().Find(header);
  if (route == nullptr) {
    MAIN_LOG("Header not found, sent from Account Server %d\n", header);
    return false;
  }
  return route->Serve(*this, packet, length);
}

void CAccountProcess::OnLogonRefuse(const uint8_t* packet, int32_t length) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  // The lookup result is used without a null test because GetRoutes registers OnLogonRefused for
  // this id; removing that route would break this line. Serve's answer is dropped, so malformed
  // bytes do not close the link on this path.
  GetRoutes().Find(protocol::AH_LOGON_REFUSE::kId)->Serve(*this, packet, length);
}

// Only the packet type changes on the way: the body is assigned whole, so To and From must have
// bodies of assignable types.
template <class To, class From>
void CAccountProcess::PassOn(const From& notice) {
  To passed;
  passed.body = notice.body;
  BroadcastPacket(passed);
}

void CAccountProcess::OnValuesNotice(const protocol::AH_ZoneNotice_29C2& notice) {
  protocol::HZ_AccountNotice_29C0 passed;
  passed.value1 = notice.value1;
  passed.value2 = notice.value2;
  BroadcastPacket(passed);
}

void CAccountProcess::OnUnexpected(const protocol::AH_Unexpected_29EC& /*packet*/) {
  MAIN_LOG("This Message Never Recv CharSvr Check Account\n");
}

// Works on calendar years only, so a person counts as a year older from 1 January, whatever the
// birthday. In 2024 the text "061231" gives 2024 - 2006 = 18.
int32_t CAccountProcess::AgeFromBirthDate(const uint8_t* text, int32_t max_length,
                                          int32_t current_year) {
  // The text may fill its field without a terminating zero, so the scan is bounded by max_length.
  int32_t length = 0;
  while (length < max_length && text[length] != 0) ++length;
  // The resulting age 0 lies below kAdultAge, so an account without a usable birth date fails the
  // adult check.
  if (length < 6) return 0;
  const int32_t yy = (text[0] - '0') * 10 + (text[1] - '0');
  // Two-digit years above the current one belong to the last century. In 2024, "24" becomes 2024
  // (age 0) while "25" becomes 1925 (age 99).
  const int32_t birth_year = yy > current_year % 100 ? 1900 + yy : 2000 + yy;
  return current_year - birth_year;
}

void CAccountProcess::OnLogon(const protocol::AH_LOGON& logon) {
  const uint32_t aid = logon.aid;
  TRACE("[%d] recv AH_LOGON", static_cast<int32_t>(aid));
  // Taking the entry removes it, so one request is answered at most once; a second answer for the
  // same account ends in the branch below.
  const std::optional<PendingLogin> pending = TakePending(aid);
  CUserList* users = InstanceCUserList();
  if (!pending) {
    TRACE("[%d] fail not request LOGIN at ASVR", static_cast<int32_t>(aid));
    // An admission nobody here waits for (the client left before it came, or
    // its enter request was never registered) ends at once, unless the
    // account is listed: then the answer came twice.
    if (logon.Admits() && !users->Get(aid).has_value()) {
      SendLogout(aid, protocol::HA_LOGOUT::kConnectionEnded);
    }
    return;
  }

  // Checked before the record is made, so a refused account never enters the user list and the
  // registry has nothing to undo.
  if (GetServerSettings().adult_check != 0) {
    const int32_t age = AgeFromBirthDate(logon.birth_block.data(),
                                         static_cast<int32_t>(logon.birth_block.size()),
                                         platform::LocalTime::Now().year);
    if (age < kAdultAge) {
      TRACE("[%d] fail adult world age(%d)", static_cast<int32_t>(aid), age);
      if (pending->process != nullptr) {
        if (CUserProcess* client = pending->client().Resolve()) {
          client->SendRefuseNotice(protocol::HEADER_HC_REFUSE_NOTICE::kTooYoung, &aid);
          // The notice goes first and the close follows 5000 ms later, which leaves the client
          // time to receive the reason.
          client->Disconnect(pending->connection_key, kRefusalCloseDelayMs);
        }
        // The account server learns of the refusal even when the client has left.
        SendLogout(aid, protocol::HA_LOGOUT::kRefusedOrLeftZone);
      }
      return;
    }
  }

  // The client that asked has left and its handler serves no connection or
  // another one: no record for a dead connection, and an admission ends here.
  if (pending->client().Resolve() == nullptr) {
    TRACE("[%d] fail client left before AH_LOGON", static_cast<int32_t>(aid));
    if (logon.Admits()) SendLogout(aid, protocol::HA_LOGOUT::kConnectionEnded);
    return;
  }

  UserRecord record;
  record.process = pending->process;
  record.connection_key = pending->connection_key;
  record.auth_code = pending->auth_code;
  record.aid = aid;
  // The packet's name field may have no terminator, so the zero is added behind it; the record's
  // buffer must be at least one byte longer than the packet's.
  std::memcpy(record.account_name, logon.account_name, sizeof logon.account_name);
  record.account_name[sizeof logon.account_name] = 0;
  // These two copies are sized by the record's fields, so the packet's blocks must be at least as
  // long.
  std::memcpy(record.birth_block, logon.birth_block.data(), sizeof record.birth_block);
  std::memcpy(record.account_block, logon.account_block.data(), sizeof record.account_block);
  record.rate_type = logon.rate_type;
  // No zone server holds the account yet; HandOff fills this in when a character is sent to one.
  record.zone_server_id = -1;
  // An account coming back from a zone server where it had passed the
  // second password does not enter it again (Admit marks the record).
  if (const std::optional<UserRecord> old = GetAccountRegistry().Admit(record)) {
    if (CUserProcess* client = old->client().Resolve()) {
      // The account now belongs to the new connection, so the old one must stop counting as
      // entered before it closes, or its end could be taken for the account's.
      client->SetEntered(false);
      client->SendRefuseNotice(protocol::HEADER_HC_REFUSE_NOTICE::kDuplicateLogin, nullptr);
      client->Disconnect(old->connection_key, kRefusalCloseDelayMs);
    }
    TRACE("[%d] fail duplicate UserList", static_cast<int32_t>(aid));
  }

  // Sent for every logon that gets this far, not only after a duplicate, because a zone server may
  // still hold the account when the user list does not. The reason keeps its default value.
  protocol::HZ_DISCONNECT_EX drop;
  drop.aid = aid;
  BroadcastPacket(drop);

  // Comes last, so the account's record is already listed when the client's handler gets the
  // answer.
  if (pending->process != nullptr) {
    pending->process->OnAccountAnswer(pending->connection_key, logon);
  }
}

// Uses up the pending login and passes the error to the handler that registered it. The user list
// is not touched, so a record from an earlier login stays. Without a pending login the error is
// dropped.
void CAccountProcess::OnLogonError(const protocol::AH_LOGON_ERROR& error) {
  const std::optional<PendingLogin> pending = TakePending(error.aid);
  if (pending && pending->process != nullptr) {
    pending->process->OnAccountAnswer(pending->connection_key, error);
  }
}

void CAccountProcess::OnLogonRefused(const protocol::AH_LOGON_REFUSE& refusal) {
  const uint32_t aid = refusal.aid;
  TRACE("[%d] recv AH_LOGON_REFUSE", static_cast<int32_t>(aid));
  const std::optional<PendingLogin> pending = TakePending(aid);
  // Nothing was admitted, so unlike in OnLogon no logout goes back to the account server.
  if (!pending) {
    TRACE("[%d] fail not request LOGIN at ASVR", static_cast<int32_t>(aid));
    return;
  }
  if (CUserProcess* client = pending->client().Resolve()) {
    client->RefuseEnter(aid, 0);
  }
}

void CAccountProcess::OnDisconnectOrder(const protocol::AH_Disconnect& order) {
  const uint32_t aid = order.aid;
  const uint8_t reason = order.reason;
  // One handler serves both disconnect ids, and the zone servers get the matching form of the
  // order. It is broadcast before the local tables are looked at, so a zone server hears of it
  // even if the account is unknown here.
  if (order.id == protocol::AH_Disconnect::kExtendedId) {
    protocol::HZ_DISCONNECT_EX passed;
    passed.aid = aid;
    passed.reason = reason;
    BroadcastPacket(passed);
  } else {
    protocol::HZ_DISCONNECT passed;
    passed.aid = aid;
    passed.reason = reason;
    BroadcastPacket(passed);
  }

  const CAccountRegistry::Departure left =
      GetAccountRegistry().Leave(aid, CAccountRegistry::LeaveReason::kDisconnectOrder);
  // Leave reports left as true for this reason even when it found nothing, so the two entries are
  // tested instead.
  if (!left.pending && !left.record) return;

  if (const char* text = DisconnectReasonText(reason)) {
    MAIN_LOG(text, left.record ? left.record->account_name : "", static_cast<int>(reason));
  }
  const ClientRef told = left.client();
  if (CUserProcess* client = told.Resolve()) {
    // Ended here: the connection's own end must not end the account again.
    client->SetEntered(false);
    client->SendRefuseNotice(reason, nullptr);
    client->Disconnect(told.connection_key(), kRefusalCloseDelayMs);
  }
}

// Only the account id is taken from the request; every account gets the same answer, and it goes
// to all zone servers.
void CAccountProcess::OnLimitInfo(const protocol::AH_LimitInfo_29B9& info) {
  MAIN_LOG("Recv - ACC ProcessPacket_ack_LimitInfo\n");
  // The server's fixed limit level.
  protocol::HZ_LIMIT_INFO answer;
  answer.aid = info.aid;
  answer.level_value = 1;
  answer.factors = {1.0f, 1.0f, 1.0f};
  answer.level_code = 3;
  BroadcastPacket(answer);
}

// Acts only when apply is exactly 1 and the account has a record; it does not create one.
void CAccountProcess::OnUserLimit(const protocol::AH_USER_LIMIT& limit) {
  if (limit.apply != 1) return;
  CUserList* users = InstanceCUserList();
  // Take removes the record and returns it by value, so the changed copy must be put back or the
  // account would vanish from the list.
  std::optional<UserRecord> record = users->Take(limit.aid);
  if (!record) return;
  record->limit_value = limit.value;
  record->zone_reported = 0;
  users->Put(limit.aid, *record);
}

// The result of Send is ignored: a logout is lost while the link is down and is not repeated.
void CAccountProcess::SendLogout(uint32_t aid, uint8_t reason) {
  const auto bytes = protocol::EncodeFixed(protocol::HA_LOGOUT::Of(aid, reason));
  Send(bytes.data(), static_cast<int32_t>(bytes.size()), 0, false);
}
