// The character-password command of the client protocol and what selecting
// needs of it: the prompt when a character with the switch on is selected,
// the enciphered answer that sets a password or enters it and hands the
// character off (recording it as verified in CAccountRegistry), and the
// budget of wrong passwords per account and character across connections.
// Everything runs on the process-manager thread, which alone touches the
// budget, the last seeds and the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/CharacterPasswordCipher.h"
#include "protocol/ClientCharacterEditPackets.h"

class CPasswordGuessBudget;
class ClientRoutes;
class CUserProcess;

class CUserCharacterPasswordCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // The server-wide switch: the character table has a password column.
  // Start-up sets it.
  static void SetInUse(bool in_use);
  static bool InUse();
  // The key shared with the clients (the default until start-up sets the
  // operator's).
  static void SetKey(const protocol::CharacterPasswordKey& key);

  // Asks for the password of the listed character at `index`: a fresh seed
  // (never the one the account was given last), state 0 when the character
  // has a password and 1 when it has none. The connection's wrong-password
  // count goes on from earlier selections.
  static void Prompt(CUserProcess& user, size_t index);
  // A prompt's seed: from the system's random source, uniform over 0 to
  // 99999999, and never `last`. None when the source failed.
  static std::optional<uint32_t> DrawSeed(uint32_t last);

  // Wrong passwords per account and character across selections and
  // connections (CHARACTER_PASSWORD_FAILURE_*): a character whose budget is
  // spent has every password request refused, and the connection closed,
  // until the lock passes. A set request whose old value is wrong counts.
  static CPasswordGuessBudget& GuessBudget();

  // HEADER_CH_CHARACTER_PASSWORD. The value is checked off the
  // process-manager thread; the answer follows when the check is done.
  static bool Answer(CUserProcess& user, const protocol::HEADER_CH_CHARACTER_PASSWORD& request);

 private:
  // After a right password: hands the listed character at `index` to its
  // zone server (or answers the accessible maps) and remembers it as
  // verified. False when the connection must close now.
  static bool HandOff(CUserProcess& user, size_t index);
};
