// The deleting family of the client protocol: reserving a character's
// deletion, cancelling the reservation, and deleting once the reservation is
// CHARACTER_DELETE_DELAY_SECOND old, proved either by the 6-byte code (the
// start of the account's birth block) or by the account's text (its account
// block). A deletion removes the character from the game database, writes the
// deletion log and reloads the list with the slots renumbered. Stateless:
// every command works on the CUserProcess it is given, on the process-manager
// thread. The code and the text are secrets: they are compared here and never
// logged.
#pragma once

#include <cstdint>

#include "protocol/ClientDeletePackets.h"

struct CHARINFO;
class ClientRoutes;
class CUserProcess;

class CUserDeleteCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_CH_DELETE_CHAR3_RESERVED.
  static bool Reserve(CUserProcess& user, const protocol::HEADER_CH_DELETE_CHAR3_RESERVED& request);
  // HEADER_CH_DELETE_CHAR3_CANCEL.
  static bool Cancel(CUserProcess& user, const protocol::HEADER_CH_DELETE_CHAR3_CANCEL& request);
  // HEADER_CH_DELETE_CHAR3 (proved by the code).
  static bool Delete(CUserProcess& user, const protocol::HEADER_CH_DELETE_CHAR3& request);
  // HEADER_CH_DELETE_CHAR3_EXT (proved by the text).
  static bool DeleteByText(CUserProcess& user, const protocol::HEADER_CH_DELETE_CHAR3_EXT& request);

 private:
  // The character of the connection's list with `gid`, or null.
  static CHARINFO* FindCharacter(CUserProcess& user, int32_t gid);
  // The refusal for an account that has not passed its second password:
  // HEADER_HC_REFUSE_ENTER 0, and with `close` the connection closes 5 s later.
  static void RefuseSecondPassword(CUserProcess& user, const char* command, bool close);
  // The steps both deletions share once the proof and the character are
  // settled: the reservation and its age, the lock, the group, the deletion,
  // the log and the reload. False closes the connection; `log_refusals` writes
  // the refusals to the main log. Answers HEADER_HC_DELETE_CHAR3 for `gid`.
  static bool Carry(CUserProcess& user, CHARINFO& character, int32_t gid, bool log_refusals);
};
