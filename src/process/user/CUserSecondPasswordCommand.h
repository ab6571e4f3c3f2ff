// The second-password family of the client protocol: the state sent after the
// last page of the list, and the six requests of the keypad (entering the
// code, making, changing and deleting it, choosing not to use one and using
// one again). Each code-carrying request spends the seed the account was
// offered and each answer that goes on offers a fresh one; codes are checked
// by the global database through CSecondPasswdMgr. Stateless: works on the
// CUserProcess it is given, on the process-manager thread.
#pragma once

#include <cstdint>

#include "protocol/ClientSecondPasswordPackets.h"

class CPasswordGuessBudget;
class ClientRoutes;
class CUserProcess;

class CUserSecondPasswordCommand {
 public:
  // Adds the family's routes to the client's routes.
  static void AddTo(ClientRoutes& routes);

  // HEADER_HC_SECOND_PASSWD_STATE after the last page; `passed` is the user
  // record's second-password-passed byte. An account that skips the check is
  // marked passed.
  static void SendState(CUserProcess& user, uint8_t passed);

  // HEADER_CH_SECOND_PASSWD_ACK: the code entered.
  static bool Acknowledge(CUserProcess& user, const protocol::HEADER_CH_SECOND_PASSWD_ACK& request);
  // HEADER_CH_MAKE_SECOND_PASSWD: the account's first code.
  static bool MakeCode(CUserProcess& user, const protocol::HEADER_CH_MAKE_SECOND_PASSWD& request);
  // HEADER_CH_DELETE_SECOND_PASSWD: removes the code, proven by it.
  static bool DeleteCode(CUserProcess& user,
                         const protocol::HEADER_CH_DELETE_SECOND_PASSWD& request);
  // HEADER_CH_EDIT_SECOND_PASSWD: replaces the code, proven by it.
  static bool EditCode(CUserProcess& user, const protocol::HEADER_CH_EDIT_SECOND_PASSWD& request);
  // HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD: stops using the code, proven by it.
  static bool NotAvailable(CUserProcess& user,
                           const protocol::HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD& request);
  // HEADER_CH_AVAILABLE_SECOND_PASSWD: uses a code again.
  static bool Available(CUserProcess& user,
                        const protocol::HEADER_CH_AVAILABLE_SECOND_PASSWD& request);

  // The accounts' wrong codes across connections (SECOND_PASSWORD_FAILURE_*):
  // an account that spent its budget has every code-carrying request
  // refused, and its connection closed, until the lock passes.
  static CPasswordGuessBudget& GuessBudget();
};
