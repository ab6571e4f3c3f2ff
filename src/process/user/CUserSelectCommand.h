// The selecting family of the client protocol: HEADER_CH_SELECT_CHAR (the
// gates, the restricted maps, the zone server of the character's map) and
// PACKET_CH_SELECT_ACCESSIBLE_MAPNAME (the map the player chose when the
// zone server of the character's map could not take it). A hand-off records
// the character, its slot, the zone server and the client's address in the
// account's user record, where the zone server's arrival check finds them,
// and sends the client the zone server's address. Stateless: every command
// works on the CUserProcess it is given, on the process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/ClientSelectPackets.h"

struct CHARINFO;
struct ZoneServerEntry;
class ClientRoutes;
class CUserProcess;

class CUserSelectCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_CH_SELECT_CHAR. False (close at once, nothing sent) without a user
  // record, before the whole list was sent, for a slot past the list, a
  // character reserved for deletion, a map no zone server runs or a zone
  // server missing from the list. A slot the service does not allow answers
  // HEADER_HC_REFUSE_SELECTCHAR and keeps the connection; an account that
  // has not passed its second password is refused and closed 5 s later. A
  // character whose zone server cannot take it gets the accessible-map list
  // instead of an address; otherwise the hand-off is followed by a close 5 s
  // later.
  static bool SelectCharacter(CUserProcess& user, const protocol::HEADER_CH_SELECT_CHAR& select);
  // PACKET_CH_SELECT_ACCESSIBLE_MAPNAME. Only for the character that was
  // offered the list; an unreachable choice sends the list again, a
  // reachable one moves the character there (in the database first) and
  // hands it off. False (close) for anything unexpected.
  static bool SelectAccessibleMap(CUserProcess& user,
                                  const protocol::PACKET_CH_SELECT_ACCESSIBLE_MAPNAME& choice);

  // Used by the character-password command once the password is right.
  //
  // Records the hand-off in the account's user record and sends the client
  // HEADER_HC_ZONE_ADDRESS; false when the account has no record.
  static bool HandOff(CUserProcess& user, const CHARINFO& character, const char* map_name,
                      int32_t zsid, const ZoneServerEntry& zone);
  // True when the map's zone server can take the character (or the map is
  // a jail); otherwise remembers the character as awaiting a map and sends
  // the accessible-map list.
  static bool CheckReachable(CUserProcess& user, int32_t gid, const char* map_name,
                             int32_t instance_zsid);

 private:
  // HEADER_HC_ACCESSIBLE_MAPNAME with the list's entries as they stand.
  static void SendAccessibleMaps(CUserProcess& user);
};
