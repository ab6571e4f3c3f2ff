// What a zone protocol handler may ask of the zone session it is bound to.
// The session object implements it. Process-manager thread only.
#pragma once

#include <cstdint>

#include "framework/network/NPacketEncoder.h"

class CZoneSessionLink {
 public:
  virtual ~CZoneSessionLink() = default;
  // Sends one packet while the session is active; false otherwise.
  virtual bool Send(const void* bytes, int32_t length) = 0;
  // The same for a packet written straight into the connection's send queue.
  virtual bool Send(const NPacketEncoder& packet) = 0;
  // Asks the session to close the connection at its next step.
  virtual void AddDisconnectReqCnt(const char* source, int32_t reason) = 0;
  // The peer authenticated on this connection as zone server `zsid`; from
  // then on it receives broadcasts and its close is reported to the others.
  virtual void SetAuthenticated(int32_t zsid) = 0;
  virtual bool IsAuthenticated() const = 0;
  // The ZSID of SetAuthenticated; meaningful while IsAuthenticated.
  virtual int32_t GetAuthenticatedZSID() const = 0;
  // Another connection authenticated as this session's zone and holds it now:
  // this one is no longer authenticated (no broadcasts, its packets change
  // nothing, its close reports nothing) and closes at its next step.
  virtual void Supersede() = 0;
};
