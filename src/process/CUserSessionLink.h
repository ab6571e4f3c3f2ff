// What a client protocol handler may ask of the client session it is bound to.
// The session object implements it; the handler never sees sockets or streams.
// Process-manager thread only.
#pragma once

#include <cstdint>

#include "framework/network/NPacketEncoder.h"

class CUserSessionLink {
 public:
  // Close-deadline kinds.
  static constexpr int32_t kDelayedClose = 0;
  static constexpr int32_t kLoginDeadline = 1;
  // Set by the enter request in place of the login deadline and cleared by
  // the account server's acceptance: a client whose login is never answered
  // (the account link down, an account id the table ignores, a silent
  // account server) is refused when it passes and closed like any refused
  // login.
  static constexpr int32_t kAnswerDeadline = 2;
  static constexpr uint32_t kAnswerDeadlineMs = 10000;

  virtual ~CUserSessionLink() = default;
  // Sends one packet while the session is active; false otherwise.
  virtual bool Send(const void* bytes, int32_t length) = 0;
  // The same for a packet written straight into the connection's send queue.
  virtual bool Send(const NPacketEncoder& packet) = 0;
  // Close deadline (tick, 0 = none) and its kind.
  virtual void SetDeadline(uint32_t tick, int32_t kind) = 0;
  virtual int32_t GetDeadlineKind() const = 0;
  // Sends the account id and the refusal (while active) and closes 5 s later.
  virtual void RefuseEnter(uint32_t account_id, uint8_t reason) = 0;
  // Steps the session at the next pass: packets it held while a password
  // check ran are handled then.
  virtual void Resume() {}
};
