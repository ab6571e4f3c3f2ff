/*
 * Serves a client's request to rename one of its own characters. AddTo registers Rename, which
 * looks the id up in the connection's character list, checks the new name, and then lets the
 * database decide. The number the database returns picks the path: success answers, refreshes the
 * record, tells the zones and logs; the others answer with a refusal code or close the connection.
 * The old name is captured before the database call because the log line at the end needs it.
 */
#include "process/user/CUserRenameCommand.h"

#include <string>

#include "db/CCharacterDB.h"
#include "db/CServerInfoList.h"
#include "framework/core/LogMacros.h"
#include "framework/platform/CodePage.h"
#include "framework/platform/LocalTime.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/ZoneBroadcast.h"
#include "process/user/ClientRoutes.h"
#include "process/user/CUserMakeCommand.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/Packet.h"
#include "protocol/ToZonePackets.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/log/CCriticalErrorLog.h"

namespace {

using Answer = protocol::HEADER_HC_CHANGE_CHARNAME;

// The rename procedure's answers that are not a result code for the client.
constexpr int32_t kRenamed = 1;
// This result sends no answer packet: Rename logs it and closes the connection.
constexpr int32_t kNoRenameLeft = 5;
// A violation or a rename that cannot be shown closes after this.
constexpr uint32_t kCloseDelayMs = 1000;

// One line in the day's rename log of this server.
void LogRename(uint32_t aid, int32_t gid, const std::string& before, const char* after) {
  CCriticalErrorLog* log = InstanceCCriticalErrorLog();
  if (log == nullptr) return;
  // Stays empty when this server is not in the server list; the file name then has empty brackets,
  // as in ChangeCharName_Log_[]_, and the line is still written.
  std::string server_name;
  if (const auto own = InstanceCServerInfoList()->GetServerInfo(CUserProcess::GetOwnServerId())) {
    server_name = own->name;
  }
  // Read once, so the file name and the line inside it carry the same day.
  const platform::LocalTime now = platform::LocalTime::Now();
  char file_name[128];
  std::snprintf(file_name, sizeof file_name, "ChangeCharName_Log_[%s]_%d%d%d.txt",
                server_name.c_str(), now.year, now.month, now.day);
  log->WriteNamedHourly(file_name,
                        "AID[%d] | GID[%d] | BeforeCharName[%s] | AfterCharName[%s] | "
                        "Date[%d-%d-%d %d:%d:%d )",
                        static_cast<int32_t>(aid), gid, before.c_str(), after, now.year, now.month,
                        now.day, now.hour, now.minute, now.second);
}

}  // namespace

void CUserRenameCommand::AddTo(ClientRoutes& routes) {
  routes.On<protocol::HEADER_CH_CHANGE_CHARNAME>(&Rename, ClientRoutes::Gate::kBeforeHandOff);
}

bool CUserRenameCommand::Rename(CUserProcess& user,
                                const protocol::HEADER_CH_CHANGE_CHARNAME& request) {
  CUserList* users = InstanceCUserList();
  if (!users->Get(user.GetAID())) return false;
  std::string before;
  bool listed = false;
  {
    for (const CHARINFO& character : user.List().characters) {
      // An entry with GID 0 is skipped, so a request for id 0 matches nothing.
      if (character.GID == 0 || character.GID != request.gid) continue;
      before = character.name;
      listed = true;
      break;
    }
  }
  // An id outside this account's list never reaches the database; the connection closes after 1000
  // ms with no answer.
  if (!listed) {
    user.Disconnect(user.GetConnectionKey(), kCloseDelayMs);
    return true;
  }
  Answer answer;
  // A name the database could not store as text is refused like a forbidden
  // one, before it can fail the call (and cost the pool a connection).
  if (InstanceCForbiddenNameFilter().IsForbidden(request.new_name) ||
      !CUserMakeCommand::IsStorableName(request.new_name)) {
    answer.result = Answer::kNameRefused;
    user.SendPacket(answer);
    return true;
  }
  CCharacterDB* characters = InstanceCCharacterDB();
  const int32_t result = characters->UpdateCharName(request.gid, request.new_name).value();
  const auto aid = static_cast<int32_t>(user.GetAID());
  switch (result) {
    case kRenamed: {
      // The client hears of success before its record is refreshed. If the refresh then fails, the
      // new name stays in the database, but the zones are not told, no rename line is written, and
      // the connection closes.
      answer.result = Answer::kDone;
      user.SendPacket(answer);
      if (!user.UpdateCharInfoFromGID(request.gid)) {
        MAIN_LOG("%s -UpdateCharInfoFromGID(%d) return false",
                 "CUserProcess::ProcessPacket_ChangeCharacterName", request.gid);
        user.Disconnect(user.GetConnectionKey(), kCloseDelayMs);
        return true;
      }
      protocol::HZ_CHARNAME_CHANGED changed;
      changed.gid = request.gid;
      BroadcastPacket(changed);
      LogRename(user.GetAID(), request.gid, before, request.new_name);
      return true;
    }
    case 2:
      answer.result = Answer::kProcedureReturned2;
      break;
    case 3:
      answer.result = Answer::kProcedureReturned3;
      break;
    case 4:
      answer.result = Answer::kProcedureReturned4;
      break;
    case kNoRenameLeft:
      // Korean texts go to the log in code page 949.
      MAIN_LOG("%s AID(%d) GID(%d)", platform::CodePage::Utf8ToCp949(" 케릭명 변경횟수 오류").c_str(),
               aid, request.gid);
      user.Disconnect(user.GetConnectionKey(), kCloseDelayMs);
      return true;
    // Any other number, such as 0 or 6, is logged and still answered, and the connection stays
    // open.
    default:
      answer.result = Answer::kUnknownError;
      MAIN_LOG("%s AID(%d) GID(%d)", platform::CodePage::Utf8ToCp949(" 알 수 없는 오류").c_str(),
               aid, request.gid);
      break;
  }
  // Reached only by results 2, 3, 4 and the default; the other cases have already returned.
  user.SendPacket(answer);
  return true;
}
