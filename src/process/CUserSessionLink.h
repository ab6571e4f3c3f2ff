// What a client protocol handler may ask of the client session it is bound to.
// The session object implements it; the handler never sees sockets or streams.
// Process-manager thread only.
#pragma once

#include <cstdint>

class CUserSessionLink {
 public:
  // Close-deadline kinds.
  static constexpr int32_t kDelayedClose = 0;
  static constexpr int32_t kLoginDeadline = 1;

  virtual ~CUserSessionLink() = default;
  // Sends one packet while the session is active; false otherwise.
  virtual bool Send(const void* bytes, int32_t length) = 0;
  // Close deadline (tick, 0 = none) and its kind.
  virtual void SetDeadline(uint32_t tick, int32_t kind) = 0;
  virtual int32_t GetDeadlineKind() const = 0;
  // Sends the account id and the refusal (while active) and closes 5 s later.
  virtual void RefuseEnter(uint32_t account_id, uint8_t reason) = 0;
};
