#include "framework/network/NWireBytes.h"
#include "process/CAccountProcess.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "framework/core/StartupResult.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/LocalTime.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserVerify.h"
#include "process/ZoneBroadcast.h"
#include "shell/CCriticalErrorLog.h"
#include "shell/CEnterTraceLog.h"
#include "shell/NOutputTextMgr.h"
#include "shell/ServerSettings.h"

namespace {

using wire::PutU16;
using wire::PutU32;
using wire::U16;
using wire::U32;

#define MAIN_LOG(...)                                                          \
  do {                                                                         \
    if (CCriticalErrorLog* main_log = InstanceCCriticalErrorLog())             \
      main_log->Write(SourceFileName(__FILE__), __LINE__, __VA_ARGS__);        \
  } while (0)
#define MAIN_LOG_ALWAYS(...)                                                   \
  do {                                                                         \
    if (CCriticalErrorLog* main_log = InstanceCCriticalErrorLog())             \
      main_log->WriteAlways(SourceFileName(__FILE__), __LINE__, __VA_ARGS__);  \
  } while (0)
#define TRACE(...)                                                             \
  do {                                                                         \
    if (CEnterTraceLog* trace = InstanceCEnterTraceLog())                      \
      trace->Write(SourceFileName(__FILE__), __LINE__, __VA_ARGS__);           \
  } while (0)


bool IsLogonHeader(uint16_t header) {
  switch (header) {
    case 0x2906: case 0x29D0: case 0x2A3A: case 0x2AE0:
    case 0x29B6: case 0x29BA: case 0x2ACA: case 0x2F1F:
      return true;
    default:
      return false;
  }
}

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
  return pending_table != nullptr ? pending_table->Take(aid) : std::nullopt;
}

// The logon packet's fields, read only from bytes the packet has: the 82-byte
// variant is shorter than the 94 bytes the record fields assume, and what it
// lacks reads as zero.
struct LogonFields {
  uint8_t bytes[110] = {};
  explicit LogonFields(const uint8_t* packet, int32_t length) {
    std::memcpy(bytes, packet, static_cast<size_t>(std::min<int32_t>(length, sizeof bytes)));
  }
};

// The client handler named by a pending login or a user record, when it still
// serves the connection that registered it; null once that client has left
// and the pooled handler serves another connection.
CUserProcess* StillServing(CUserProcess* process, int32_t key) {
  return process != nullptr && process->GetConnectionKey() == key ? process : nullptr;
}

}  // namespace

bool CAccountProcess::Disconnect(int32_t /*key*/, uint32_t /*delay_ms*/) { return true; }

bool CAccountProcess::Send(const void* packet, int32_t length, int32_t /*key*/, bool /*forced*/) {
  return link_ != nullptr && link_->Send(packet, length);
}

bool CAccountProcess::OnConnect() {
  const char* address = NIPAddr(GetPeerAddress()).ToString();
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    notices->Print("account server[%s] connected.", address);
  }
  MAIN_LOG_ALWAYS("[ASVR] account server[%s]  connected", address);
  connected_ = true;
  SetAccountProtocolUp(true);
  return true;
}

void CAccountProcess::OnDisconnect(const char* source, int32_t line) {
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

bool CAccountProcess::ProcessPacket(int32_t /*key*/, const uint8_t* packet, uint16_t header,
                                    int32_t length) {
  if (IsLogonHeader(header)) {
    OnLogon(packet, header, length);
    return true;
  }
  switch (header) {
    case AH_LOGON_ERROR:
      OnLogonError(packet, header, length);
      return true;
    case AH_LOGON_REFUSE:
      OnLogonRefuse(packet, length);
      return true;
    case 0x290D:
    case 0x2973:
      OnDisconnectOrder(packet, header);
      return true;
    case 0x29B9:
      OnLimitInfo(packet);
      return true;
    case 0x2980:
      PassToZoneServers(packet, length, 0x2981);
      return true;
    case 0x2982:
      PassToZoneServers(packet, length, 0x2983);
      return true;
    case 0x29C2: {
      uint8_t notice[10] = {};
      PutU16(notice, 0x29C0);
      PutU32(notice + 2, U32(packet + 2));
      PutU32(notice + 6, U32(packet + 6));
      BroadcastToZoneServers(notice, sizeof notice);
      return true;
    }
    case 0x29E6:
      OnUserLimit(packet);
      return true;
    case 0x29EC:
      MAIN_LOG("This Message Never Recv CharSvr Check Account\n");
      return true;
    case 0x297D:
    case 0x2A01:
    case 0x2A9D:
      return true;
    default:
      MAIN_LOG("Header not found, sent from Account Server %d\n", header);
      return false;
  }
}

int32_t CAccountProcess::AgeFromBirthDate(const uint8_t* text, int32_t max_length,
                                          int32_t current_year) {
  int32_t length = 0;
  while (length < max_length && text[length] != 0) ++length;
  if (length < 6) return 0;
  const int32_t yy = (text[0] - '0') * 10 + (text[1] - '0');
  const int32_t birth_year = yy > current_year % 100 ? 1900 + yy : 2000 + yy;
  return current_year - birth_year;
}

void CAccountProcess::OnLogon(const uint8_t* packet, uint16_t header, int32_t length) {
  const LogonFields logon(packet, length);
  const uint32_t aid = U32(logon.bytes + 2);
  TRACE("[%d] recv AH_LOGON", static_cast<int32_t>(aid));
  const std::optional<PendingLogin> pending = TakePending(aid);
  if (!pending) {
    TRACE("[%d] fail not request LOGIN at ASVR", static_cast<int32_t>(aid));
    return;
  }

  if (GetServerSettings().adult_check != 0) {
    const int32_t age = AgeFromBirthDate(logon.bytes + 30, 24, platform::LocalTime::Now().year);
    if (age < kAdultAge) {
      TRACE("[%d] fail adult world age(%d)", static_cast<int32_t>(aid), age);
      if (pending->process != nullptr) {
        if (CUserProcess* client = StillServing(pending->process, pending->connection_key)) {
          client->SendRefuseNotice(kRefuseNoticeTooYoung, &aid);
          client->Disconnect(pending->connection_key, kRefusalCloseDelayMs);
        }
        // The account server learns of the refusal even when the client has left.
        SendLogout(aid, 0);
      }
      return;
    }
  }

  CUserList* users = InstanceCUserList();
  if (users != nullptr) {
    if (const std::optional<UserRecord> old = users->Take(aid)) {
      if (CUserProcess* client = StillServing(old->process, old->connection_key)) {
        client->SetEntered(false);
        client->SendRefuseNotice(kRefuseNoticeSameAccount, nullptr);
        client->Disconnect(old->connection_key, kRefusalCloseDelayMs);
      }
      TRACE("[%d] fail duplicate UserList", static_cast<int32_t>(aid));
    }
  }

  uint8_t drop[7] = {};
  PutU16(drop, HZ_DISCONNECT_EX);
  PutU32(drop + 2, aid);
  BroadcastToZoneServers(drop, sizeof drop);

  UserRecord record;
  record.process = pending->process;
  record.connection_key = pending->connection_key;
  record.auth_code = pending->auth_code;
  record.aid = aid;
  std::memcpy(record.account_name, logon.bytes + 6, 24);
  record.account_name[24] = 0;
  std::memcpy(record.birth_block, logon.bytes + 30, sizeof record.birth_block);
  std::memcpy(record.account_block, logon.bytes + 54, sizeof record.account_block);
  if (header == 0x29D0 || header == 0x2AE0) record.rate_type = U16(logon.bytes + 98);
  if (header == 0x29B6) record.rate_type = U32(logon.bytes + 106);
  record.zone_server_id = -1;
  if (users != nullptr) users->Put(aid, record);
  if (CUserVerify* keeps = InstanceCUserVerify()) keeps->Set(aid, kUserKeepMs);

  if (pending->process != nullptr) {
    pending->process->OnAccountAnswer(pending->connection_key, packet, header, length);
  }
}

void CAccountProcess::OnLogonError(const uint8_t* packet, uint16_t header, int32_t length) {
  const uint32_t aid = U32(packet + 2);
  const std::optional<PendingLogin> pending = TakePending(aid);
  if (pending && pending->process != nullptr) {
    pending->process->OnAccountAnswer(pending->connection_key, packet, header, length);
  }
}

void CAccountProcess::OnLogonRefuse(const uint8_t* packet, int32_t /*length*/) {
  const uint32_t aid = U32(packet + 2);
  TRACE("[%d] recv AH_LOGON_REFUSE", static_cast<int32_t>(aid));
  const std::optional<PendingLogin> pending = TakePending(aid);
  if (!pending) {
    TRACE("[%d] fail not request LOGIN at ASVR", static_cast<int32_t>(aid));
    return;
  }
  if (CUserProcess* client = StillServing(pending->process, pending->connection_key)) {
    client->RefuseEnter(aid, 0);
  }
}

void CAccountProcess::OnDisconnectOrder(const uint8_t* packet, uint16_t header) {
  const uint32_t aid = U32(packet + 2);
  const uint8_t reason = packet[6];
  uint8_t order[7] = {};
  PutU16(order, header == 0x2973 ? HZ_DISCONNECT_EX : HZ_DISCONNECT);
  PutU32(order + 2, aid);
  order[6] = reason;
  BroadcastToZoneServers(order, sizeof order);

  if (CUserVerify* keeps = InstanceCUserVerify()) keeps->Remove(aid);
  CUserList* users = InstanceCUserList();
  const std::optional<PendingLogin> pending = TakePending(aid);
  const std::optional<UserRecord> record = users != nullptr ? users->Take(aid) : std::nullopt;
  if (!pending && !record) return;

  if (const char* text = DisconnectReasonText(reason)) {
    MAIN_LOG(text, record ? record->account_name : "", static_cast<int>(reason));
  }
  const int32_t key = pending ? pending->connection_key : record->connection_key;
  if (CUserProcess* client = StillServing(pending ? pending->process : record->process, key)) {
    client->SendRefuseNotice(reason, nullptr);
    client->Disconnect(key, kRefusalCloseDelayMs);
  }
}

void CAccountProcess::OnLimitInfo(const uint8_t* packet) {
  MAIN_LOG("Recv - ACC ProcessPacket_ack_LimitInfo\n");
  uint8_t info[54] = {};
  PutU16(info, HZ_LIMIT_INFO);
  PutU32(info + 2, U32(packet + 2));
  PutU32(info + 10, 1);
  const float one = 1.0f;
  for (int offset : {34, 38, 42}) std::memcpy(info + offset, &one, sizeof one);
  PutU16(info + 46, 3);
  BroadcastToZoneServers(info, sizeof info);
}

void CAccountProcess::OnUserLimit(const uint8_t* packet) {
  if (U16(packet + 2) != 1) return;
  const uint32_t aid = U32(packet + 4);
  CUserList* users = InstanceCUserList();
  if (users == nullptr) return;
  std::optional<UserRecord> record = users->Take(aid);
  if (!record) return;
  record->limit_value = U32(packet + 12);
  record->zone_reported = 0;
  users->Put(aid, *record);
}

void CAccountProcess::PassToZoneServers(const uint8_t* packet, int32_t length,
                                        uint16_t new_header) {
  uint8_t copy[64] = {};
  const int32_t size = std::min<int32_t>(length, sizeof copy);
  std::memcpy(copy, packet, static_cast<size_t>(size));
  PutU16(copy, new_header);
  BroadcastToZoneServers(copy, size);
}

void CAccountProcess::SendLogout(uint32_t aid, uint8_t reason) {
  uint8_t logout[11] = {};
  PutU16(logout, HA_LOGOUT);
  PutU32(logout + 6, aid);
  logout[10] = reason;
  Send(logout, sizeof logout, 0, false);
}
