/*
 * Keeps the separate account tables in step by making each change of an account's state one call
 * here. RequestLogin opens a pending login, Admit turns an answered one into a user record with a
 * running keep time, HandOff and Detach adjust that record, and Leave removes it. Leave looks up a
 * policy for its reason and then runs one fixed sequence, so the reasons differ only in data.
 * Records are handled as copies: a change counts only once it is put back into the user list.
 */
#include "process/CAccountRegistry.h"

#include "db/CSecondPasswdMgr.h"
#include "framework/core/OwnerThread.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CUserVerify.h"
#include "protocol/AccountPackets.h"

namespace {

using LeaveReason = CAccountRegistry::LeaveReason;

// What one reason of leaving changes besides the user record and the keep time.
struct LeavePolicy {
  bool asked_by_client;   // a client connection asked: only its own account leaves
  bool take_pending;      // the account's pending login goes too
  bool forget_verified;   // its character passwords must be entered again
  bool mark_passed;       // back to character select: passed (else the mark is forgotten)
  int16_t logout;         // HA_LOGOUT's reason, or -1 when the account server is not told
};

// The field is wider than the uint8_t reason so that -1 stays apart from all real ones; 0 could
// not mean "none", since HA_LOGOUT uses it.
constexpr int16_t kNoLogout = -1;

// The values follow LeavePolicy's field order. The return after the switch treats a value outside
// the enumerators like kZoneLeft.
constexpr LeavePolicy PolicyOf(LeaveReason reason) {
  switch (reason) {
    case LeaveReason::kConnectionEnded:
    case LeaveReason::kUnreadableList:
      return {true, false, true, false, protocol::HA_LOGOUT::kConnectionEnded};
    case LeaveReason::kDisconnectOrder:
      return {false, true, true, false, kNoLogout};
    case LeaveReason::kZoneLogout:
      return {false, false, true, false, protocol::HA_LOGOUT::kRefusedOrLeftZone};
    case LeaveReason::kZoneLeft:
    case LeaveReason::kKeepTimeRanOut:
      return {false, false, true, false, kNoLogout};
    case LeaveReason::kBackToSelect:
      return {false, false, false, true, kNoLogout};
  }
  return {false, false, true, false, kNoLogout};
}

}  // namespace

ClientRef CAccountRegistry::Departure::client() const {
  if (pending) return pending->client();
  return record ? record->client() : ClientRef();
}

CAccountRegistry::Departure CAccountRegistry::Leave(uint32_t aid, LeaveReason reason,
                                                    const ClientRef& asking) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const LeavePolicy policy = PolicyOf(reason);
  Departure departure;
  CUserList* users = InstanceCUserList();
  if (policy.asked_by_client) {
    // After a duplicate login the record belongs to the newer connection.
    const std::optional<UserRecord> record = users->Get(aid);
    // Example: an account logs in on connection A, then on B. When A ends, the record names B, so
    // nothing is touched and left stays false. An account without a record passes this check and
    // goes on.
    if (record && record->client() != asking) return departure;
  }
  if (policy.take_pending) {
    departure.pending = InstanceCUserAuthenticate()->Take(aid);
  }
  departure.record = users->Take(aid);
  // Ends the keep time along with the record, so it cannot run out later for an account that is
  // already gone.
  InstanceCUserVerify()->Remove(aid);
  if (policy.forget_verified) verified_.erase(aid);
  if (CSecondPasswdMgr* second_password = InstanceCSecondPasswdMgr()) {
    if (policy.mark_passed) {
      second_password->AddPassed(aid);
    } else {
      // Called only for its removal; the answer whether a mark existed is not needed.
      second_password->TakePassed(aid);
    }
  }
  if (policy.logout != kNoLogout) {
    SendPacketToAccountServer(protocol::HA_LOGOUT::Of(aid, static_cast<uint8_t>(policy.logout)));
  }
  // True even if no record was found, so callers that need one must look at record or pending.
  departure.left = true;
  return departure;
}

void CAccountRegistry::RequestLogin(uint32_t aid, const PendingLogin& login) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  InstanceCUserAuthenticate()->Register(aid, login);
}

std::optional<UserRecord> CAccountRegistry::Admit(UserRecord record) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  const uint32_t aid = record.aid;
  CUserList* users = InstanceCUserList();
  // Taken out before the new record goes in; otherwise the duplicate's connection would be
  // overwritten and nobody could tell it.
  std::optional<UserRecord> replaced = users->Take(aid);
  if (CSecondPasswdMgr* second_password = InstanceCSecondPasswdMgr()) {
    // TakePassed clears the mark, so one return to character select spares one second-password
    // entry.
    record.second_password_passed = second_password->TakePassed(aid) ? 1 : 0;
  }
  users->Put(aid, record);
  InstanceCUserVerify()->Set(aid, kUserKeepMs);
  return replaced;
}

// The record keeps naming the client's connection here; Detach clears that when the connection
// ends.
bool CAccountRegistry::HandOff(uint32_t aid, int32_t gid, int32_t slot, int32_t zsid,
                               uint32_t client_address) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  CUserList* users = InstanceCUserList();
  std::optional<UserRecord> record = users->Get(aid);
  if (!record) return false;
  record->gid = static_cast<uint32_t>(gid);
  record->slot = slot;
  record->zone_server_id = zsid;
  record->client_address = client_address;
  users->Put(aid, *record);
  return true;
}

void CAccountRegistry::Detach(uint32_t aid, const ClientRef& client) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  CUserList* users = InstanceCUserList();
  std::optional<UserRecord> record = users->Get(aid);
  // A newer login's record names another connection and must stay as it is. Once cleared, the
  // record no longer matches the old client, so a later Leave asked by that client changes
  // nothing.
  if (!record || record->client() != client) return;
  record->process = nullptr;
  record->connection_key = 0;
  users->Put(aid, *record);
}

void CAccountRegistry::ForgetLogin(uint32_t aid, const ClientRef& client) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  InstanceCUserAuthenticate()->Forget(aid, client);
}

void CAccountRegistry::Verify(uint32_t aid, int32_t slot) {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  // Creates the account's set on first use; verifying a slot twice has no further effect.
  verified_[aid].insert(slot);
}

bool CAccountRegistry::IsVerified(uint32_t aid, int32_t slot) const {
  HSVR_ON_PROCESS_MANAGER_THREAD();
  // Uses find rather than indexing, so asking about an unknown account adds no empty entry.
  const auto found = verified_.find(aid);
  return found != verified_.end() && found->second.count(slot) != 0;
}

CAccountRegistry& GetAccountRegistry() {
  static CAccountRegistry registry;
  return registry;
}
