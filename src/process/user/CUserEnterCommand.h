// The entering family of the client protocol: the enter request (a pending
// login and HA_LOGIN to the account server), the account server's answer
// (the character list loaded, the slot settings and the page count sent, or
// the refusal passed on), the paged character list and the client's ping.
// Stateless: every command works on the CUserProcess it is given, on the
// process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/AccountPackets.h"
#include "protocol/ClientEnterPackets.h"

class ClientRoutes;
class CUserProcess;

class CUserEnterCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_CH_ENTER.
  static bool Enter(CUserProcess& user, const protocol::HEADER_CH_ENTER& enter);
  // The account server's answer to this connection's login: an AH_LOGON
  // variant that admits it or refuses it, or AH_LOGON_ERROR.
  static void AccountAnswer(CUserProcess& user, const protocol::AH_LOGON& logon);
  static void AccountAnswer(CUserProcess& user, const protocol::AH_LOGON_ERROR& error);
  // HEADER_CH_CHARLIST_NEXT.
  static bool NextPage(CUserProcess& user, const protocol::HEADER_CH_CHARLIST_NEXT& next);
  // HEADER_CH_PING.
  static bool Ping(CUserProcess& user, const protocol::HEADER_CH_PING& ping);

 private:
  // Passes the account server's refusal `code` on to the client.
  static void RefuseForAccountServer(CUserProcess& user, uint32_t aid, uint8_t code);
  // Characters of the loaded list on a map of the restricted type are moved
  // to their restart point (in the list and in the database).
  static void ReturnFromRestrictedGround(CUserProcess& user, int32_t loaded);
  // The list could not be loaded: the account leaves as for an unreadable
  // list (CAccountRegistry: its tables, verified passwords and passed mark,
  // HA_LOGOUT to the account server) and the client is refused with the
  // account-id prefix and HEADER_HC_REFUSE_ENTER, closed after the usual delay.
  static void RefuseForUnreadableList(CUserProcess& user, uint32_t aid);
};
