#include "process/user/CUserSlotChangeCommand.h"

#include "db/CCharSlotChange.h"
#include "framework/core/LogMacros.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/user/ClientRoutes.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"

namespace {

using Answer = protocol::HEADER_HC_CHANGE_CHARACTER_SLOT;

// The GID of the first listed character in `slot`, 0 when none.
int32_t CharacterIn(const std::vector<CHARINFO>& characters, int32_t slot) {
  for (const CHARINFO& character : characters) {
    // Entries with GID 0 hold no character and are skipped, which leaves 0 free to mean an empty
    // slot.
    if (character.GID != 0 && character.slot == slot) return character.GID;
  }
  return 0;
}

}  // namespace

void CUserSlotChangeCommand::AddTo(ClientRoutes& routes) {
  routes.On<protocol::HEADER_CH_CHANGE_CHARACTER_SLOT>(&ChangeSlot,
                                                       ClientRoutes::Gate::kBeforeHandOff);
}

bool CUserSlotChangeCommand::ChangeSlot(CUserProcess& user,
                                        const protocol::HEADER_CH_CHANGE_CHARACTER_SLOT& request) {
  const auto aid = static_cast<int32_t>(user.GetAID());
  CUserList* users = InstanceCUserList();
  if (!users->Get(user.GetAID())) {
    MAIN_LOG("[STEP] CHR Slot Change - Not Exists User. AID(%d)", aid);
    return false;
  }
  const int32_t from = request.from_slot;
  const int32_t to = request.to_slot;
  const int32_t moving = CharacterIn(user.List().characters, from);
  const int32_t target = CharacterIn(user.List().characters, to);
  if (moving == 0) {
    MAIN_LOG("[STEP] CHR Slot Change - Not Exists Slot(%d) AID(%d)", from, aid);
    return false;
  }
  Answer answer;
  // A move to an empty slot stays within the slots the account may fill; a
  // swap with an occupied slot needs no such test.
  if (target == 0) {
    const int32_t producible = GetServerSettings().producible_slots;
    if (from < 0 || from >= producible || to < 0 || to >= producible) {
      answer.result = Answer::kRefused;
      user.SendPacket(answer);
      user.Disconnect(user.GetConnectionKey(), 0);
      return true;
    }
  }
  if (!InstanceCCharSlotChange()->ChangeSlot(aid, moving, target, request.slot_count, from, to).value()) {
    answer.result = Answer::kRefused;
    user.SendPacket(answer);
    return true;
  }
  if (!user.LoadCharacters()) {
    MAIN_LOG("[STEP] CHR Slot Change - GetCharInfo AID(%d)", aid);
    return false;
  }
  answer.result = Answer::kDone;
  user.SendPacket(answer);
  user.SendPageCount();
  user.ClearPaging();
  return true;
}
