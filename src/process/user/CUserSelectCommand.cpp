#include "process/user/CUserSelectCommand.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "db/CCharacterDB.h"
#include "db/CHARINFO.h"
#include "db/CMapInfoList.h"
#include "db/CopyBounded.h"
#include "framework/core/LogMacros.h"
#include "framework/network/NIPAddr.h"
#include "process/CAccessibleMapInfoList.h"
#include "process/CAccountRegistry.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CZoneServerList.h"
#include "process/user/ClientRoutes.h"
#include "process/user/CUserCharacterPasswordCommand.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientSelectPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"
#include "shell/filter/CRestrictedMapList.h"

namespace {

// Values of server_type that carry a slot rule; free and premium share one, and a value outside
// these three skips the test.
constexpr int32_t kServerFree = 0;
constexpr int32_t kServerBilled = 1;
constexpr int32_t kServerPremium = 2;
// Characters of a map name that the client and the database receive.
constexpr size_t kMapNameChars = 15;
// Bytes of a stored map name that name the map.
constexpr size_t kMapNameBytes = 16;

// The first 16 bytes of a stored map name, as a terminated text.
std::string MapNameOf(const char* field) {
  // The search stops at byte 16 when the field holds no zero, so a name that fills all 16 bytes is
  // still read within bounds.
  return std::string(field, std::find(field, field + kMapNameBytes, '\0'));
}

// The service's slot rule for selecting `slot`; false when it refuses, with
// its log line written.
bool SlotAllowedByService(uint32_t aid, int32_t slot) {
  const ServerSettings& s = GetServerSettings();
  const int32_t a = static_cast<int32_t>(aid);
  switch (s.server_type) {
    case kServerFree:
    case kServerPremium:
      // Slots count from 0, so the limit itself is refused: with max_user_slots at 9, slot 8
      // passes and slot 9 does not.
      if (slot >= s.max_user_slots) {
        MAIN_LOG("HEADER_HC_REFUSE_SELECTCHAR(%d) by over slotNum(%d:%d:%d) in free", a, slot,
                 s.normal_user_slots, s.premium_user_slots);
        return false;
      }
      return true;
    case kServerBilled:
      // The billed limit is a sum: 6 normal and 3 bill slots admit slots 0 to 8 and refuse 9.
      if (slot >= s.normal_user_slots + s.bill_user_slots) {
        TRACE("[%d] fail selected character slot over", a);
        return false;
      }
      return true;
    default:
      return true;  // other service types make no slot check
  }
}

}  // namespace

void CUserSelectCommand::AddTo(ClientRoutes& routes) {
  using Gate = ClientRoutes::Gate;
  routes.On<protocol::HEADER_CH_SELECT_CHAR>(&SelectCharacter, Gate::kBeforeHandOff);
  routes.On<protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME>(&SelectAccessibleMap,
                                                           Gate::kBeforeHandOff);
}

bool CUserSelectCommand::SelectCharacter(CUserProcess& user,
                                         const protocol::HEADER_CH_SELECT_CHAR& select) {
  const uint32_t aid = user.GetAID();
  const int32_t a = static_cast<int32_t>(aid);
  TRACE("[%d] recv CH_SELECT_CHAR", a);
  CUserList* users = InstanceCUserList();
  const std::optional<UserRecord> record =
      users->Get(aid);
  if (!record) return false;
  if (!user.List().all_sent) return false;
  if (record->second_password_passed == 0) {
    user.RefuseForSecondPassword();
    return true;
  }
  const int32_t slot = select.slot;
  if (!SlotAllowedByService(aid, slot)) {
    user.SendPacket(protocol::HEADER_HC_REFUSE_SELECTCHAR{});
    return true;
  }

  // From here on the end of the connection leaves the account listed: its
  // character is on its way to a zone server.
  user.Selecting().selecting = true;
  std::vector<CHARINFO>& list = user.List().characters;
  size_t index = 0;
  while (index < list.size() && (list[index].GID == 0 || list[index].slot != slot)) ++index;
  if (index >= static_cast<size_t>(std::max(0, GetServerSettings().max_user_slots))) {
    TRACE("[%d] fail max character slot over", a);
    return false;
  }
  // An empty slot below the list's end selects the all-zero character, whose
  // empty map name no zone server runs.
  CHARINFO character;
  std::memset(&character, 0, sizeof character);
  if (index < list.size()) character = list[index];
  if (character.deleteReserveTime != 0) return false;

  std::string map_name = MapNameOf(character.lastMap);
  if (InstanceCRestrictedMapList().IsRestrictedMap(map_name)) {
    // A failure is logged by the call and does not stop the selection.
    InstanceCCharacterDB()->UpdateMapName(character.GID, character.restartMap);
    if (index < list.size()) {
      std::memset(list[index].lastMap, 0, sizeof list[index].lastMap);
      std::memcpy(list[index].lastMap, character.restartMap, kMapNameBytes);
    }
    map_name = MapNameOf(character.restartMap).substr(0, kMapNameChars);
  }

  if (CUserCharacterPasswordCommand::InUse()) {
    // An empty slot has no password to ask for: it closes as it does without
    // passwords (no zone server runs its empty map).
    if (character.GID == 0) return false;
    const uint32_t owner = static_cast<uint32_t>(character.AID);
    if (!GetAccountRegistry().IsVerified(owner, character.slot)) {
      CUserCharacterPasswordCommand::Prompt(user, index);
      return true;
    }
    // Verified before: straight to the zone server of the map, no
    // accessible-map check.
    const int32_t zsid = InstanceCMapInfoList().GetZSID(map_name.c_str(), character.instanceZoneSID);
    if (zsid == -1) {
      user.Selecting().selecting = false;
      return false;
    }
    CZoneServerList* zones = InstanceCZoneServerList();
    const std::optional<ZoneServerEntry> zone =
        zones->GetEntry(zsid);
    if (!zone || !HandOff(user, character, map_name.c_str(), zsid, *zone)) return false;
    user.Disconnect(user.GetConnectionKey(), CUserProcess::kRefusalCloseDelayMs);
    return true;
  }
  const int32_t zsid = InstanceCMapInfoList().GetZSID(map_name.c_str(), character.instanceZoneSID);
  if (zsid == -1) {
    MAIN_LOG("SelectCharacter - %s: Get Map SID Error MapName(%s)\n", character.name,
             map_name.c_str());
    return false;
  }
  if (!CheckReachable(user, character.GID, map_name.c_str(), character.instanceZoneSID)) {
    return true;
  }
  CZoneServerList* zones = InstanceCZoneServerList();
  const std::optional<ZoneServerEntry> zone =
      zones->GetEntry(zsid);
  if (!zone) return false;
  if (!HandOff(user, character, map_name.c_str(), zsid, *zone)) return false;
  TRACE("[%d] send ZSVR info %s(%d)", a, NIPAddr(zone->address).ToString(), zone->port);
  user.Disconnect(user.GetConnectionKey(), CUserProcess::kRefusalCloseDelayMs);
  return true;
}

bool CUserSelectCommand::SelectAccessibleMap(
    CUserProcess& user, const protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME& choice) {
  const uint32_t aid = user.GetAID();
  CUserList* users = InstanceCUserList();
  if (!users->Get(aid)) return false;
  std::vector<CHARINFO>& list = user.List().characters;
  const size_t searched =
      std::min(list.size(), static_cast<size_t>(std::max(0, GetServerSettings().max_user_slots)));
  size_t index = 0;
  while (index < searched && (list[index].GID == 0 || list[index].slot != choice.slot)) ++index;
  if (index >= searched) return false;

  CAccessibleMapInfoList* maps = InstanceCAccessibleMapInfoList();
  const bool reachable = maps->IsEntryReachable(choice.index);
  if (user.Selecting().gid_handed_over == 0 ||
      user.Selecting().gid_handed_over != list[index].GID) {
    MAIN_LOG("Unexpected PACKET_CH_SELECT_ACCESSIBLE_MAPNAME %s[%d] by Client[AID:%d IP:%s]\n",
             reachable ? "Y" : "N", choice.index, static_cast<int32_t>(aid),
             NIPAddr(user.GetPeerAddress()).ToString());
    return false;
  }
  if (!reachable) {
    maps->RefreshReachability();
    SendAccessibleMaps(user);
    return true;
  }
  const std::optional<EscapeEntry> escape = maps->GetEntry(choice.index);
  if (!escape) return false;
  CCharacterDB* database = InstanceCCharacterDB();
  if (!database->UpdateAccessibleMapInfo(list[index].GID,
                                                                escape->map_name.c_str(),
                                                                escape->x, escape->y)
                                   .ok()) {
    return false;
  }
  // The database holds the new map and position; the list takes the map
  // name only.
  std::memset(list[index].lastMap, 0, sizeof list[index].lastMap);
  CopyBounded(list[index].lastMap, escape->map_name.c_str(), kMapNameChars);

  CZoneServerList* zones = InstanceCZoneServerList();
  const std::optional<ZoneServerEntry> zone =
      escape->zsid != -1 ? zones->GetEntry(escape->zsid) : std::nullopt;
  if (!zone) return false;
  const CHARINFO character = list[index];
  return HandOff(user, character, character.lastMap, escape->zsid, *zone);
}

bool CUserSelectCommand::HandOff(CUserProcess& user, const CHARINFO& character,
                                 const char* map_name, int32_t zsid, const ZoneServerEntry& zone) {
  if (!GetAccountRegistry().HandOff(user.GetAID(), character.GID, character.slot, zsid,
                                    user.GetPeerAddress())) {
    return false;
  }
  user.Selecting().handed_off = true;

  protocol::HEADER_HC_ZONE_ADDRESS address;
  address.gid = character.GID;
  CopyBounded(address.map_name, map_name, kMapNameChars);
  address.zone_address = zone.address;
  address.zone_port = static_cast<uint16_t>(zone.port);
  user.SendPacket(address);
  return true;
}

bool CUserSelectCommand::CheckReachable(CUserProcess& user, int32_t gid, const char* map_name,
                                        int32_t instance_zsid) {
  CAccessibleMapInfoList* maps = InstanceCAccessibleMapInfoList();
  if (maps->IsMapReachable(map_name, instance_zsid)) return true;
  user.Selecting().gid_handed_over = gid;
  SendAccessibleMaps(user);
  return false;
}

void CUserSelectCommand::SendAccessibleMaps(CUserProcess& user) {
  protocol::HEADER_HC_ACCESSIBLE_MAPNAME list;
  for (const AccessibleMapSentEntry& sent : InstanceCAccessibleMapInfoList()->GetSentEntries()) {
    protocol::AccessibleMapEntry& entry = list.entries.emplace_back();
    entry.reachability = sent.reachability;
    std::memcpy(entry.map_name, sent.map_name, sizeof entry.map_name);
  }
  user.SendPacket(list);
}
