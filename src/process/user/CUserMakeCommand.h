// The making family of the client protocol: HEADER_CH_MAKE_CHAR checked
// against the switch, the second-password gate, the service's slot rules, the
// name rules and the slots in use; the character made in the game database,
// the list reloaded and the new character's record answered; the creation
// log queued after the answer. Stateless: works on the CUserProcess it is
// given, on the process-manager thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/ClientMakePackets.h"

class ClientRoutes;
class CUserProcess;

class CUserMakeCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_CH_MAKE_CHAR. False (close at once) for a job or flag out of
  // range, a name shorter than 4 characters, a job without a start map or a
  // failed reload; every other refusal answers and keeps the connection.
  static bool MakeCharacter(CUserProcess& user, const protocol::HEADER_CH_MAKE_CHAR& make);

  // True when `name` is well-formed CP949 (the clients' code page, ASCII
  // included), the text the database connections speak: anything else would
  // come back as an error on the connection instead of a character.
  static bool IsStorableName(std::string_view name);

 private:
  // HEADER_HC_REFUSE_MAKECHAR with `code`; the connection stays.
  static void SendRefusal(CUserProcess& user, uint8_t code);
};
