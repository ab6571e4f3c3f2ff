#include "process/user/CUserDeleteCommand.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "db/CCharacterDB.h"
#include "db/CCharacterLogDB.h"
#include "db/CHARINFO.h"
#include "db/DBTimestamp.h"
#include "framework/core/LogMacros.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/user/ClientRoutes.h"
#include "protocol/ClientDeletePackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"

namespace {

using protocol::HEADER_HC_DELETE_CHAR3;
using protocol::HEADER_HC_DELETE_CHAR3_CANCEL;
using protocol::HEADER_HC_DELETE_CHAR3_RESERVED;


int64_t Now() { return DBNowSeconds(); }

std::optional<UserRecord> FindRecord(uint32_t aid) {
  CUserList* users = InstanceCUserList();
  return users->Get(aid);
}

// Compares every byte, so the time taken does not tell how much of a secret
// matched.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
  uint8_t difference = 0;
  for (size_t i = 0; i < count; ++i) difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

// The code proves the deletion when it equals the first 6 bytes of the
// birth block. An account without birth data (the block begins with a zero)
// has no code: nothing proves its deletions, not even six zero bytes.
template <size_t N>
bool CodeMatches(const uint8_t (&birth_block)[24], const std::array<uint8_t, N>& code) {
  static_assert(N <= 24);
  return birth_block[0] != 0 && SameBytes(birth_block, code.data(), N);
}

// The text proves the deletion when it equals, as a whole and with letter
// case, the account block read as a zero-terminated text. An empty account
// text proves nothing (an empty request would match it).
bool TextMatches(const uint8_t (&account_block)[40], const std::string& text) {
  const char* block = reinterpret_cast<const char*>(account_block);
  const std::string_view expected(block, strnlen(block, sizeof account_block));
  if (expected.empty() || text.size() != expected.size()) return false;
  return SameBytes(reinterpret_cast<const uint8_t*>(expected.data()),
                   reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

void CUserDeleteCommand::AddTo(ClientRoutes& routes) {
  using Gate = ClientRoutes::Gate;
  routes.On<protocol::HEADER_CH_DELETE_CHAR3_RESERVED>(&Reserve, Gate::kBeforeHandOff);
  routes.On<protocol::HEADER_CH_DELETE_CHAR3_CANCEL>(&Cancel, Gate::kBeforeHandOff);
  routes.On<protocol::HEADER_CH_DELETE_CHAR3>(&Delete, Gate::kBeforeHandOff);
  routes.On<protocol::HEADER_CH_DELETE_CHAR3_EXT>(&DeleteByText, Gate::kBeforeHandOff);
}

CHARINFO* CUserDeleteCommand::FindCharacter(CUserProcess& user, int32_t gid) {
  for (CHARINFO& character : user.List().characters) {
    if (character.GID == gid) return &character;
  }
  return nullptr;
}

void CUserDeleteCommand::RefuseSecondPassword(CUserProcess& user, const char* command, bool close) {
  MAIN_LOG("%s - (reason:Not Authenticate SecondPW) AID(%d)", command,
           static_cast<int32_t>(user.GetAID()));
  user.RefuseForSecondPassword(close ? std::optional<uint32_t>(CUserProcess::kRefusalCloseDelayMs)
                                     : std::nullopt);
}

bool CUserDeleteCommand::Reserve(CUserProcess& user,
                                 const protocol::HEADER_CH_DELETE_CHAR3_RESERVED& request) {
  const int32_t aid = static_cast<int32_t>(user.GetAID());
  const std::optional<UserRecord> record = FindRecord(user.GetAID());
  if (!record) {
    MAIN_LOG("[CDRF]-Not Find! AID(%d)\n", aid);
    return false;
  }
  if (record->second_password_passed == 0) {
    // The connection stays: reserving changes nothing the player cannot undo.
    RefuseSecondPassword(user, "CUserDeleteCommand::Reserve", false);
    return true;
  }
  HEADER_HC_DELETE_CHAR3_RESERVED answer;
  answer.gid = request.gid;
  if (!GetServerSettings().delete_enabled) {
    answer.result = HEADER_HC_DELETE_CHAR3_RESERVED::kDisabled;
    user.SendPacket(answer);
    return true;
  }
  CHARINFO* character = FindCharacter(user, request.gid);
  if (character == nullptr) {
    MAIN_LOG("[CDRF]-MistMatch  AID(%d) GID(%d)\n", aid, request.gid);
    return false;
  }
  const int64_t now = Now();
  const DBResult<int32_t> reserved =
      InstanceCCharacterDB()->UpdateDeleteReserveTime(character->AID, character->GID, now);
  if (!reserved.ok()) {
    MAIN_LOG("reason:DelReserved DB Problem!! AID(%d), GID(%d)", character->AID, character->GID);
    answer.result = HEADER_HC_DELETE_CHAR3_RESERVED::kDatabaseFailure;
  } else if (reserved.value() == 0) {
    character->deleteReserveTime = static_cast<int32_t>(now);
    const int64_t left = character->deleteReserveTime + int64_t{CUserProcess::DeleteDelaySeconds()} - now;
    answer.result = HEADER_HC_DELETE_CHAR3_RESERVED::kReserved;
    answer.seconds_until_deletion = static_cast<int32_t>(left < 1 ? 1 : left);
  } else if (reserved.value() >= 1 && reserved.value() <= 3) {
    // The database's refusals (the character is not this account's, is
    // locked, is in a group) pass to the client as 4, 5 and 6.
    answer.result = HEADER_HC_DELETE_CHAR3_RESERVED::kProcedureReturned1 + (reserved.value() - 1);
  } else {
    // A code the database does not document: nothing says the reservation
    // was stored, so the client is not told it was.
    MAIN_LOG("reason:DelReserved unknown answer(%d) AID(%d), GID(%d)", reserved.value(),
             character->AID, character->GID);
    answer.result = HEADER_HC_DELETE_CHAR3_RESERVED::kDatabaseFailure;
  }
  user.SendPacket(answer);
  return true;
}

bool CUserDeleteCommand::Cancel(CUserProcess& user,
                                const protocol::HEADER_CH_DELETE_CHAR3_CANCEL& request) {
  const std::optional<UserRecord> record = FindRecord(user.GetAID());
  if (!record) return false;
  if (record->second_password_passed == 0) {
    RefuseSecondPassword(user, "CUserDeleteCommand::Cancel", true);
    return true;
  }
  CHARINFO* character = FindCharacter(user, request.gid);
  if (character == nullptr) return false;
  const DBResult<int32_t> cancelled =
      InstanceCCharacterDB()->UpdateDeleteReserveTime(character->AID, character->GID, 0);
  HEADER_HC_DELETE_CHAR3_CANCEL answer;
  answer.gid = request.gid;
  // Only the database's "done" is a cancellation: any other answer may have
  // left the reservation in place, and the player must not be told otherwise.
  if (cancelled.ok() && cancelled.value() == 0) {
    character->deleteReserveTime = 0;
    answer.result = HEADER_HC_DELETE_CHAR3_CANCEL::kCancelled;
  } else {
    if (cancelled.ok()) {
      MAIN_LOG("[CDCF]-Cancel refused(%d) AID(%d) GID(%d)\n", cancelled.value(),
               static_cast<int32_t>(user.GetAID()), request.gid);
    }
    answer.result = HEADER_HC_DELETE_CHAR3_CANCEL::kDatabaseFailure;
  }
  user.SendPacket(answer);
  return true;
}

bool CUserDeleteCommand::Delete(CUserProcess& user,
                                const protocol::HEADER_CH_DELETE_CHAR3& request) {
  const int32_t aid = static_cast<int32_t>(user.GetAID());
  const std::optional<UserRecord> record = FindRecord(user.GetAID());
  if (!record) {
    MAIN_LOG("[CDF]-Not Find! AID(%d)\n", aid);
    return false;
  }
  if (record->second_password_passed == 0) {
    RefuseSecondPassword(user, "CUserDeleteCommand::Delete", true);
    return true;
  }
  HEADER_HC_DELETE_CHAR3 answer;
  answer.gid = request.gid;
  // The switch answers before the code is compared, so a closed service
  // tells nothing about the code.
  if (!GetServerSettings().delete_enabled) {
    answer.result = HEADER_HC_DELETE_CHAR3::kDisabled;
    user.SendPacket(answer);
    return true;
  }
  if (!CodeMatches(record->birth_block, request.code)) {
    answer.result = HEADER_HC_DELETE_CHAR3::kWrongCode;
    user.SendPacket(answer);
    return true;
  }
  CHARINFO* character = FindCharacter(user, request.gid);
  if (character == nullptr) {
    MAIN_LOG("[CDF]-mismatch  Delete Character AID(%d) GID(%d)\n", aid, request.gid);
    return false;
  }
  return Carry(user, *character, request.gid, true);
}

bool CUserDeleteCommand::DeleteByText(CUserProcess& user,
                                      const protocol::HEADER_CH_DELETE_CHAR3_EXT& request) {
  const std::optional<UserRecord> record = FindRecord(user.GetAID());
  if (!record) return false;
  if (record->second_password_passed == 0) {
    RefuseSecondPassword(user, "CUserDeleteCommand::DeleteByText", true);
    return true;
  }
  HEADER_HC_DELETE_CHAR3 answer;
  answer.gid = request.gid;
  if (!GetServerSettings().delete_enabled) {
    answer.result = HEADER_HC_DELETE_CHAR3::kDisabled;
    user.SendPacket(answer);
    return true;
  }
  CHARINFO* character = FindCharacter(user, request.gid);
  if (character == nullptr) return false;
  if (!TextMatches(record->account_block, request.text)) {
    answer.result = HEADER_HC_DELETE_CHAR3::kWrongText;
    user.SendPacket(answer);
    return true;
  }
  return Carry(user, *character, request.gid, false);
}

bool CUserDeleteCommand::Carry(CUserProcess& user, CHARINFO& character, int32_t gid,
                               bool log_refusals) {
  const int32_t aid = static_cast<int32_t>(user.GetAID());
  HEADER_HC_DELETE_CHAR3 answer;
  answer.gid = gid;
  if (character.deleteReserveTime <= 0) {
    if (log_refusals) MAIN_LOG("[CDF]-Not DeleteReservedDate AID(%d) GID(%d)\n", aid, gid);
    return false;
  }
  if (int64_t{character.deleteReserveTime} + CUserProcess::DeleteDelaySeconds() > Now()) {
    answer.result = HEADER_HC_DELETE_CHAR3::kDelayNotPassed;
    user.SendPacket(answer);
    return true;
  }
  if (character.deleteLock != 0) return false;
  CCharacterDB* db = InstanceCCharacterDB();
  const DBResult<int32_t> group = db->GetGroupID(character.GID);
  if (!group.ok()) {
    if (log_refusals) MAIN_LOG("[CDF]-Include Group ID#1 -  AID(%d) GID(%d)\n", aid, gid);
    return false;
  }
  if (group.value() != 0) {
    if (log_refusals) MAIN_LOG("[CDF]-Include Group ID#2 -  AID(%d) GID(%d)\n", aid, gid);
    return false;
  }
  if (!db->DeleteCharInfo(character.GID).ok()) {
    answer.result = HEADER_HC_DELETE_CHAR3::kDatabaseFailure;
    user.SendPacket(answer);
    return true;
  }
  // The reload below empties the list `character` lives in.
  const CHARINFO deleted = character;
  // A log row that cannot be written is logged by the call and changes nothing here.
  InstanceCCharacterLogDB()->DeleteCharLog(deleted.GID, deleted.AID, deleted.name,
                                           user.GetPeerAddress());
  user.ReloadCharInfo(deleted.slot);
  answer.result = HEADER_HC_DELETE_CHAR3::kDeleted;
  user.SendPacket(answer);
  return true;
}
