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
  static constexpr uint16_t kRefuseNoticeHeader = 0x0081;

  CUserProcess() = default;
  ~CUserProcess() override = default;

  // Sets the close deadline of the bound session to now + delay (kind 0).
  bool Disconnect(int32_t key, uint32_t delay_ms) override;
  // To the bound session, which sends only while active.
  bool Send(const void* packet, int32_t length, int32_t key, bool forced) override;
  bool OnConnect() override;
  void OnDisconnect(const char* source, int32_t line) override;

  bool ProcessPacket(int32_t key, const uint8_t* packet, uint16_t header, int32_t length) override;

  // What the account protocol asks of a client connection. Virtual so that
  // the account protocol can be tested against a recording stand-in.
  //
  // The account server's answer to this connection's login (`key` is the
  // connection serial the login was registered under). The entering protocol
  // acts on it; an answer for an earlier connection of this handler is dropped.
  virtual void OnAccountAnswer(int32_t key, const uint8_t* packet, uint16_t header,
                               int32_t length);
  // Sends HEADER_HC_REFUSE_NOTICE with `code`, preceded by the account id when
  // `account_id_prefix` is given.
  virtual void SendRefuseNotice(uint8_t code, const uint32_t* account_id_prefix);
  // The entered flag: the client's login was accepted on this connection.
  virtual void SetEntered(bool entered) { entered_ = entered; }
  bool IsEntered() const { return entered_; }
  // RefuseEnter on the bound session; false when no session is bound.
  virtual bool RefuseEnter(uint32_t account_id, uint8_t reason);

  // Set by the session's packet handler when it binds the session, cleared when it unbinds.
  void SetSession(CUserSessionLink* session) { session_ = session; }
  CUserSessionLink* GetSession() const { return session_; }

  int32_t GetConnectCountForTest() const { return connects_; }

 private:
  CUserSessionLink* session_ = nullptr;
  int32_t connects_ = 0;
  bool entered_ = false;
};
