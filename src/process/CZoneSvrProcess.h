// The zone server's protocol handler. One lives inside each zone session's
// packet handler and serves its current connection, on the process-manager
// thread. Until the zone protocol is in place it accepts the connection and
// ignores every packet.
#pragma once

#include <cstdint>

#include "process/CAsyncProcess.h"
#include "process/CProcess.h"

class CZoneSessionLink;

class CZoneSvrProcess : public CProcess, public CAsyncProcess {
 public:
  CZoneSvrProcess() = default;
  ~CZoneSvrProcess() override = default;

  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  // To the bound zone session, which sends only while active.
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  bool OnConnect() override;
  void OnDisconnect(const char* source, int32_t line) override;

  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  void SetSession(CZoneSessionLink* session) { session_ = session; }

 private:
  CZoneSessionLink* session_ = nullptr;
};
