// The game client's protocol handler. One lives inside each client session's
// packet handler for the session object's whole life and serves the session's
// current connection; everything runs on the process-manager thread. Until the
// client protocol is in place it knows no packet: every packet is ignored, so
// a client that never enters is closed by its session's login deadline.
#pragma once

#include <cstdint>

#include "shell/CAsyncProcess.h"
#include "shell/CProcess.h"

class CUserSessionLink;

class CUserProcess : public CProcess, public CAsyncProcess {
 public:
  CUserProcess() = default;
  ~CUserProcess() override = default;

  // Sets the close deadline of the bound session to now + delay (kind 0).
  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  // To the bound session, which sends only while active.
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  bool OnConnect() override;
  void OnDisconnect(const char* source, int32_t line) override;

  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  // Set by the session's packet handler when it binds the session, cleared when it unbinds.
  void SetSession(CUserSessionLink* session) { session_ = session; }
  CUserSessionLink* GetSession() const { return session_; }

  int32_t GetConnectCountForTest() const { return connects_; }

 private:
  CUserSessionLink* session_ = nullptr;
  int32_t connects_ = 0;
};
