#include "process/user/CUserMakeCommand.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "db/CAsyncDBLogMgr.h"
#include "db/CCharacterDB.h"
#include "db/CHARINFO_WIRE.h"
#include "db/CopyBounded.h"
#include "framework/core/LogMacros.h"
#include "framework/platform/CodePage.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/user/ClientRoutes.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientMakePackets.h"
#include "protocol/Packet.h"
#include "shell/config/CStartMapMgr.h"
#include "shell/config/ServerSettings.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "framework/platform/Clock.h"

namespace {

using Refusal = protocol::HEADER_HC_REFUSE_MAKECHAR;

// The jobs a client may ask for. They are the start-map manager's own constants, so a job that
// passes the check is looked up there under the same number.
constexpr int32_t kJobNovice = CStartMapMgr::kJobNovice;
constexpr int32_t kJobDoSummoner = CStartMapMgr::kJobDoSummoner;
// Compared with the name's length in bytes: two Hangul syllables take 6 bytes in UTF-8 and pass,
// three ASCII letters do not.
constexpr size_t kMinNameLength = 4;
// Characters of a name that reach the database (the packet's 24-byte field
// ends with a forced zero).
constexpr size_t kMaxNameLength = 23;
// Values of the server_type setting that carry a slot rule; another value reaches the default
// branch.
constexpr int32_t kServerFree = 0;
constexpr int32_t kServerBilled = 1;
constexpr int32_t kServerPremium = 2;
// The grade bit of a premium account limited to the normal and premium slots.
constexpr uint32_t kGradeLimitedPremium = 4;

// The service's slot rule for `slot` (the grade is `rate`); false when it
// refuses, with its log line written.
bool SlotAllowedByService(uint32_t aid, const char* name, uint32_t rate, int32_t slot) {
  const ServerSettings& s = GetServerSettings();
  const int32_t a = static_cast<int32_t>(aid);
  const int32_t r = static_cast<int32_t>(rate);
  switch (s.server_type) {
    case kServerPremium:
      // Slots count from 0. Rate 0 is held to producible_slots, a rate with the limited bit to the
      // normal and premium slots together, and max_user_slots applies whatever the rate. With 3
      // normal and 2 premium slots, rate 5 gives 5 & 4 = 4, so slot 4 passes and slot 5 is
      // refused.
      if ((rate == 0 && slot >= s.producible_slots) || slot >= s.max_user_slots ||
          ((rate & kGradeLimitedPremium) != 0 &&
           slot >= s.normal_user_slots + s.premium_user_slots)) {
        MAIN_LOG("[%d] PREMIUM REFUSE_MAKECHAR:IsForbidden [%s] RateType[%d] Slot[%d]", a, name, r,
                 slot);
        return false;
      }
      return true;
    case kServerBilled:
      // The rate takes no part here beyond the log line. With 3 normal and 3 billed slots, slot 5
      // passes and slot 6 is refused.
      if (slot >= s.normal_user_slots + s.bill_user_slots) {
        MAIN_LOG("[%d] BILL REFUSE_MAKECHAR:IsForbidden [%s] RateType[%d] Slot[%d]", a, name, r,
                 slot);
        return false;
      }
      return true;
    case kServerFree:
      if (slot >= s.normal_user_slots) {
        MAIN_LOG("[%d] FREE REFUSE_MAKECHAR:IsForbidden [%s] RateType[%d] Slot[%d]", a, name, r,
                 slot);
        return false;
      }
      return true;
    default:
      // MakeCharacter still holds the slot to max_user_slots afterwards, as it does for the free
      // and billed services.
      return true;  // other service types make no slot check
  }
}

// The character the database is asked to make: all zero but the request's
// values, the corrected appearance choices, the base attributes and the
// job's start and restart positions.
CHARINFO NewCharacter(uint32_t aid, const protocol::HEADER_CH_MAKE_CHAR& make,
                      const StartMapEntry& start) {
  CHARINFO info;
  // Fields not set below, GID among them, go to the database as zero.
  std::memset(&info, 0, sizeof info);
  info.AID = static_cast<int32_t>(aid);
  CopyBounded(info.name, make.name, kMaxNameLength);
  info.slot = make.slot;
  info.job = make.job;
  info.makeFlag = static_cast<int8_t>(make.make_flag);
  // A choice above the range is corrected, not refused: 8 stays and 9 becomes 0.
  info.makeChoice1 = make.make_choice1 > 8 ? 0 : make.make_choice1;
  // 0 to 99 are kept; -1 and 100 both become 1.
  info.makeChoice2 = make.make_choice2 < 0 || make.make_choice2 > 99 ? 1 : make.make_choice2;
  info.attr1 = info.attr2 = info.attr3 = info.attr4 = info.attr5 = info.attr6 = 1;
  // The smaller of the two buffers, less one byte for the terminator, bounds the copy: sizes of 16
  // and 24 would allow 15 bytes.
  CopyBounded(info.lastMap, start.start_map, std::min(sizeof info.lastMap, sizeof start.start_map) - 1);
  info.lastX = start.start_x;
  info.lastY = start.start_y;
  CopyBounded(info.restartMap, start.restart_map,
              std::min(sizeof info.restartMap, sizeof start.restart_map) - 1);
  info.restartX = start.restart_x;
  info.restartY = start.restart_y;
  return info;
}

}  // namespace

void CUserMakeCommand::AddTo(ClientRoutes& routes) {
  routes.On<protocol::HEADER_CH_MAKE_CHAR>(&MakeCharacter, ClientRoutes::Gate::kBeforeHandOff);
}

bool CUserMakeCommand::IsStorableName(std::string_view name) {
  return platform::CodePage::IsCp949(name);
}

bool CUserMakeCommand::MakeCharacter(CUserProcess& user,
                                     const protocol::HEADER_CH_MAKE_CHAR& make) {
  CUserList* users = InstanceCUserList();
  const std::optional<UserRecord> record =
      users->Get(user.GetAID());
  if (!record) return true;  // the account has left the world: nothing to answer
  const uint32_t aid = user.GetAID();
  const int32_t a = static_cast<int32_t>(aid);

  if ((make.job != kJobNovice && make.job != kJobDoSummoner) || make.make_flag > 1) return false;

  const ServerSettings& settings = GetServerSettings();
  if (!settings.make_enabled) {
    SendRefusal(user, Refusal::kDisabled);
    MAIN_LOG("[%d] [HEADER_HC_REFUSE_MAKECHAR] Disabled Make Character Option", a);
    return true;
  }
  if (record->second_password_passed == 0) {
    MAIN_LOG("[%d] reason:Not Authenticate SecondPW", a);
    user.RefuseForSecondPassword();
    return true;
  }

  const int32_t slot = make.slot;
  if (!SlotAllowedByService(aid, make.name, record->rate_type, slot)) {
    SendRefusal(user, Refusal::kNoSlot);
    return true;
  }

  const std::string_view name(make.name);
  if (name.size() < kMinNameLength) return false;
  if (InstanceCForbiddenNameFilter().IsForbidden(name)) {
    MAIN_LOG("[%d] REFUSE_MAKECHAR:IsForbidden [%s]", a, make.name);
    SendRefusal(user, Refusal::kRefused);
    return true;
  }
  // Bytes the database cannot store as text are refused here, so that they
  // never cost a database error and a reconnected connection.
  if (!IsStorableName(name)) {
    MAIN_LOG("[%d] REFUSE_MAKECHAR:Not Storable Name", a);
    SendRefusal(user, Refusal::kRefused);
    return true;
  }

  // The slots in use, counted on a copy of the list.
  const std::vector<CHARINFO> characters = user.List().characters;
  int32_t others = 0;
  for (const CHARINFO& c : characters) {
    if (c.GID == 0) continue;
    if (c.slot == slot) {
      MAIN_LOG("[%d] REFUSE_MAKECHAR:Slot_Count %d", a, slot);
      SendRefusal(user, Refusal::kRefused);
      return true;
    }
    ++others;
  }
  if (others >= settings.max_user_slots) {
    MAIN_LOG("[%d] REFUSE_MAKECHAR:Over Character Slot_Count %d/%d", a, others,
             settings.max_user_slots);
    SendRefusal(user, Refusal::kNoSlot);
    return true;
  }
  if (slot >= settings.max_user_slots) {
    MAIN_LOG("[%d] REFUSE_MAKECHAR:Over Character Slot_Count %d >= %d", a, slot,
             settings.max_user_slots);
    SendRefusal(user, Refusal::kNoSlot);
    return true;
  }

  const CStartMapMgr* start_maps = InstanceCStartMapMgr();
  const std::optional<StartMapEntry> start =
      start_maps->GetStartMap(make.job);
  if (!start) return false;
  const CHARINFO info = NewCharacter(aid, make, *start);
  CCharacterDB* database = InstanceCCharacterDB();
  // The procedure answers the new character's id; 0 or below refuses.
  if (database->MakeCharInfo(info).value() <= 0) {
    SendRefusal(user, Refusal::kRefused);
    return true;
  }

  CHARINFO made;
  std::optional<size_t> index;
  {
    if (!user.LoadCharacters()) return false;
    for (size_t i = 0; i < user.List().characters.size(); ++i) {
      const CHARINFO& c = user.List().characters[i];
      if (c.GID != 0 && c.slot == slot) {
        index = i;
        made = c;
        break;
      }
    }
  }
  if (!index || *index >= static_cast<size_t>(std::max(0, settings.max_user_slots))) {
    SendRefusal(user, Refusal::kNoSlot);
    user.Disconnect(user.GetConnectionKey(), 0);
    return true;
  }
  const CHARINFO_WIRE wire = CHARINFO_WIRE::Build(made, platform::WallClockSeconds(),
                                                  CUserProcess::DeleteDelaySeconds());
  protocol::HEADER_HC_ACCEPT_MAKECHAR accept;
  std::memcpy(accept.record.data(), wire.data(), accept.record.size());
  user.SendPacket(accept);

  // The creation log leaves after the answer; its outcome never reaches the
  // client.
  if (CAsyncDBLogMgr* logs = InstanceCAsyncDBLogMgr()) {
    logs->LogCharacterCreate(made.AID, made.GID, made.name, user.GetPeerAddress());
  }
  return true;
}

// Closing is left to the caller: after the reload, MakeCharacter disconnects on its own once this
// has been sent.
void CUserMakeCommand::SendRefusal(CUserProcess& user, uint8_t code) {
  Refusal refusal;
  refusal.code = code;
  user.SendPacket(refusal);
}
