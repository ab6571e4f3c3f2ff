/*
 * Takes a client from its enter request to a fully sent character list. Enter notes a pending
 * login in the account registry and asks the account server; the reply arrives later through
 * AccountAnswer, which either passes on a refusal or loads the list into the connection's state
 * and announces the page count. The client then pulls the list with NextPage, whose position and
 * request count live in user.List() between calls, and the second-password state follows the last
 * page. Ping is echoed and, at intervals, renews the account's keep time.
 */
#include "process/user/CUserEnterCommand.h"

#include <algorithm>
#include <cstring>

#include "db/CCharacterDB.h"
#include "db/CHARINFO_WIRE.h"
#include "db/CMapInfoList.h"
#include "framework/core/LogMacros.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Clock.h"
#include "process/AccountId.h"
#include "process/CAccountLink.h"
#include "process/CAccountRegistry.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserSessionLink.h"
#include "process/CUserVerify.h"
#include "process/CZoneServerList.h"
#include "process/ProcessMetrics.h"
#include "process/user/ClientRoutes.h"
#include "process/user/CUserSecondPasswordCommand.h"
#include "protocol/AccountPackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"

namespace {

constexpr int32_t kRestrictedMapType = 8;

}  // namespace

void CUserEnterCommand::AddTo(ClientRoutes& routes) {
  using Gate = ClientRoutes::Gate;
  // Enter has to run before admission, because only the answer to its HA_LOGIN can admit the
  // connection; behind kEntered no login could begin.
  routes.On<protocol::HEADER_CH_ENTER>(&Enter, Gate::kAnyTime);
  routes.On<protocol::HEADER_CH_CHARLIST_NEXT>(&NextPage, Gate::kEntered);
  routes.On<protocol::HEADER_CH_PING>(&Ping, Gate::kEntered);
}

bool CUserEnterCommand::Enter(CUserProcess& user, const protocol::HEADER_CH_ENTER& enter) {
  const uint32_t address = user.GetPeerAddress();
  // The login deadline becomes the answer deadline; a refusal's delayed close stays.
  if (user.GetSession() != nullptr &&
      user.GetSession()->GetDeadlineKind() == CUserSessionLink::kLoginDeadline) {
    user.GetSession()->SetDeadline(platform::timeGetTime() + CUserSessionLink::kAnswerDeadlineMs,
                                   CUserSessionLink::kAnswerDeadline);
  }
  TRACE("[%s] recv HEADER_CH_ENTER", NIPAddr(address).ToString());
  GetProcessMetrics().enters.Add();
  user.Request().at_us = platform::MonotonicMicroseconds();
  // One enter request per connection: a second one closes it here, before the registry or the
  // account server hears of it.
  if (user.Request().requested) {
    TRACE("[%s] fail duplicate auth request", NIPAddr(address).ToString());
    return false;
  }
  user.Request().requested = true;
  user.Request().aid = enter.aid;
  CZoneServerList* zones = InstanceCZoneServerList();
  // Read once, so the limit check below and the figure reported in HA_LOGIN agree.
  const uint32_t world_users = zones->TotalUsers();
  GetAccountRegistry().RequestLogin(
      enter.aid, PendingLogin{&user, user.GetConnectionKey(), enter.auth_code, address});
  const int32_t limit = GetServerSettings().user_limit;
  // A limit of zero or less means no limit. With a limit of 100, the login is refused at 100 users
  // and goes on at 99. The return value is true so that the refusal can still reach the client.
  if (limit > 0 && world_users >= static_cast<uint32_t>(limit)) {
    MAIN_LOG("BAN_MAX_CONNECT_USER_COUNT : AID[%d], CurUserCount[%d], SetUserCount[%d]",
             static_cast<int32_t>(enter.aid), static_cast<int32_t>(world_users), limit);
    CountRefusal(ProcessMetrics::kWorldFull);
    user.SendRefuseEnter(enter.aid, protocol::HEADER_HC_REFUSE_ENTER::kWorldFull);
    return true;
  }
  protocol::HA_LOGIN login;
  login.aid = enter.aid;
  login.auth_code = enter.auth_code;
  // Any non-zero flag from the client goes out as 1.
  login.flag = enter.flag != 0 ? 1 : 0;
  login.world_users = world_users;
  login.server_id = CUserProcess::GetOwnServerId();
  login.client_address = address;
  SendPacketToAccountServer(login);
  TRACE("send ASVR HA_LOGIN AID(%d)", static_cast<int32_t>(enter.aid));
  return true;
}

void CUserEnterCommand::RefuseForAccountServer(CUserProcess& user, uint32_t aid, uint8_t code) {
  MAIN_LOG("Recv [HEADER_HC_REFUSE_ENTER] ErrCode[%d]", code);
  CountRefusal(ProcessMetrics::kAccountServer);
  GetProcessMetrics().account_codes.Add(code);
  user.SendRefuseEnter(aid, code);
  TRACE("[%d] fail unknwon header receive source hard coding", static_cast<int32_t>(aid));
}

void CUserEnterCommand::AccountAnswer(CUserProcess& user, const protocol::AH_LOGON_ERROR& error) {
  RefuseForAccountServer(user, error.aid, error.error_code);
}

void CUserEnterCommand::AccountAnswer(CUserProcess& user, const protocol::AH_LOGON& logon) {
  const uint32_t aid = logon.aid;
  // An AH_LOGON can carry a refusal too; it takes the same path as AH_LOGON_ERROR, before the
  // deadline or the list is touched.
  if (!logon.Admits()) return RefuseForAccountServer(user, aid, logon.error_code);
  if (user.GetSession() != nullptr &&
      user.GetSession()->GetDeadlineKind() == CUserSessionLink::kAnswerDeadline) {
    // Only the answer deadline is replaced, since the awaited answer is here; a deadline of
    // another kind keeps running.
    user.GetSession()->SetDeadline(0, CUserSessionLink::kDelayedClose);
  }
  {
    user.List().characters.clear();
    const DBResult<int32_t> loaded =
        InstanceCCharacterDB()->GetCharInfo(static_cast<int32_t>(aid), user.List().characters);
    if (!loaded.ok()) {
      // An empty list would read as an account without characters: the
      // player could make one into a slot that is taken, or think them gone.
      RefuseForUnreadableList(user, aid);
      // Leaving before OnAdmitted and the slot and page packets means the client gets the refusal
      // alone.
      return;
    }
    // Runs before any page can be built, so the client's list already shows the restart map.
    ReturnFromRestrictedGround(user, loaded.value());
    user.OnAdmitted(aid);
  }
  // The account-id prefix, the slot settings and the page count leave in one
  // send: the same bytes, one system call instead of three.
  const ServerSettings& settings = GetServerSettings();
  protocol::HEADER_HC_SLOT_INFO slots;
  // Each setting is cut to one byte, so it must stay within 0 to 255: 300 would be sent as 44.
  slots.normal_slots = static_cast<uint8_t>(settings.normal_user_slots);
  slots.premium_slots = static_cast<uint8_t>(settings.premium_user_slots);
  slots.bill_slots = static_cast<uint8_t>(settings.bill_user_slots);
  slots.producible_slots = static_cast<uint8_t>(settings.producible_slots);
  slots.normal_slots_again = static_cast<uint8_t>(settings.normal_user_slots);
  protocol::HEADER_HC_CHARLIST_PAGES pages;
  // The same count that NextPage enforces as its request limit.
  pages.pages = static_cast<uint32_t>(CUserProcess::PageCount());
  const auto prefix = protocol::AccountIdPrefix(aid);
  user.SendPacket(protocol::OneChunk(prefix, slots, pages));
  CountAdmission(user.Request().at_us);
  user.ClearPaging();
}

void CUserEnterCommand::RefuseForUnreadableList(CUserProcess& user, uint32_t aid) {
  MAIN_LOG_ALWAYS("character list of AID[%d] could not be loaded: entry refused",
                  static_cast<int32_t>(aid));
  user.List().characters.clear();
  // The acceptance made a user record and a keep-time entry for this
  // connection; the login ends here, and the account server hears it.
  GetAccountRegistry().Leave(aid, CAccountRegistry::LeaveReason::kUnreadableList,
                             ClientRef::Of(user));
  CountRefusal(ProcessMetrics::kDatabase);
  user.SendRefuseEnter(aid, protocol::HEADER_HC_REFUSE_ENTER::kServerProblem);
}

void CUserEnterCommand::ReturnFromRestrictedGround(CUserProcess& user, int32_t loaded) {
  const int32_t max_slots = GetServerSettings().max_user_slots;
  // A count outside 1 to max_user_slots leaves the whole list as loaded, not just the excess: with
  // 9 slots and 10 loaded, nobody is moved.
  if (loaded < 1 || loaded > max_slots) return;
  const size_t count = std::min<size_t>(static_cast<size_t>(loaded), user.List().characters.size());
  for (size_t i = 0; i < count; ++i) {
    CHARINFO& info = user.List().characters[i];
    if (InstanceCMapInfoList().GetMapType(info.lastMap) != kRestrictedMapType) continue;
    // Zeroing first and copying one byte less than the field keeps the last byte zero, so the map
    // name stays terminated even if restartMap fills its block.
    std::memset(info.lastMap, 0, sizeof info.lastMap);
    std::memcpy(info.lastMap, info.restartMap, sizeof info.lastMap - 1);
    info.lastX = info.restartX;
    info.lastY = info.restartY;
    // Only the GID is passed, so a change to how the fields are set above does not reach the
    // database by itself.
    InstanceCCharacterDB()->UpdateCharStartMap(info.GID);
  }
}

bool CUserEnterCommand::NextPage(CUserProcess& user,
                                 const protocol::HEADER_CH_CHARLIST_NEXT& /*next*/) {
  // With a page count of 3, the fourth request disconnects the client. Requests made after the
  // list is complete count as well.
  if (user.List().pages_requested >= CUserProcess::PageCount()) {
    user.Disconnect(user.GetConnectionKey(), 0);
    return false;
  }
  ++user.List().pages_requested;
  // Further requests within the limit get no reply, which also keeps the second-password state
  // from being sent twice.
  if (user.List().all_sent) return true;
  CUserList* users = InstanceCUserList();
  if (!users->Get(user.GetAID()).has_value()) return false;

  // A negative setting becomes 0 here; cast directly to size_t it would turn into a huge limit.
  const size_t max_slots = static_cast<size_t>(std::max(0, GetServerSettings().max_user_slots));
  const int32_t delete_delay = CUserProcess::DeleteDelaySeconds();
  // Taken once, so all records of a page are built against the same moment.
  const int64_t now = platform::WallClockSeconds();
  protocol::HEADER_HC_CHARLIST_PAGE page;
  std::vector<CHARINFO>& characters = user.List().characters;
  // next_index survives between requests, so each page resumes where the last one stopped. A GID
  // of 0 marks an unused entry and ends the page early.
  while (page.records.size() < protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage &&
         user.List().next_index < max_slots && user.List().next_index < characters.size() &&
         characters[user.List().next_index].GID != 0) {
    const CHARINFO_WIRE wire =
        CHARINFO_WIRE::Build(characters[user.List().next_index], now, delete_delay);
    protocol::CharInfoWireBytes& record = page.records.emplace_back();
    std::memcpy(record.data(), wire.data(), record.size());
    ++user.List().next_index;
  }
  const bool full = page.records.size() == protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage;
  // If a page held 3 records, 7 characters would go out as 3, 3 and 1, the short page marking the
  // end; with 6, the second page is full and the empty one follows it. An empty list is complete
  // at the first request, with one empty page.
  if (user.List().next_index >= characters.size()) user.List().all_sent = true;
  if (user.List().all_sent && full) {
    // After a full last page, an empty page marks the end; it leaves with
    // the page in the same send.
    user.SendPacket(protocol::OneChunk(page, protocol::HEADER_HC_CHARLIST_PAGE{}));
  } else {
    user.SendPacket(page);
  }
  // The list is complete: the second-password state follows it once.
  if (user.List().all_sent) {
    const std::optional<UserRecord> record = users->Get(user.GetAID());
    // A record that is gone counts as 0, not passed, the stricter reading.
    CUserSecondPasswordCommand::SendState(user, record ? record->second_password_passed : 0);
  }
  return true;
}

bool CUserEnterCommand::Ping(CUserProcess& user, const protocol::HEADER_CH_PING& ping) {
  user.SendPacket(ping);
  // A ping naming another account is still echoed but cannot renew that account's keep time.
  if (ping.aid != user.GetAID()) return true;
  CUserVerify* keeps = InstanceCUserVerify();
  const std::optional<uint32_t> set_at = keeps->Get(ping.aid);
  if (!set_at) return true;
  // The unsigned difference stays right when the millisecond clock wraps: set at 4294967290 and
  // read at 10, it gives 16. Pings inside the interval stop here, which spares the account server
  // a message for each one.
  if (platform::timeGetTime() - *set_at < GetServerSettings().keep_alive_interval_ms) return true;
  keeps->Set(ping.aid, kUserKeepMs);
  protocol::HA_USER_KEEP keep;
  keep.aid = ping.aid;
  SendPacketToAccountServer(keep);
  return true;
}
