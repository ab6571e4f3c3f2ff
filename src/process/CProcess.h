// Base of the protocol handlers (clients, zone servers, the account link):
// the peer's address, the connection key, and the operations a session object
// calls. A handler serves one connection at a time; its session attaches it
// when a connection begins and again with key 0 and address 0 when the
// session is reset. Everything runs on the process-manager thread, which
// alone touches a handler's state: there is no lock, and the entries check
// the thread (HSVR_ON_PROCESS_MANAGER_THREAD) in the builds that check.
#pragma once

#include <cstdint>

class CProcess {
 public:
  CProcess() = default;
  virtual ~CProcess() = default;
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  // Asks for the connection to be closed after `delay_ms`.
  virtual bool Disconnect(int32_t key, uint32_t delay_ms) = 0;
  // Hands one complete packet to the connection. True when it was queued.
  virtual bool Send(const void* packet, int32_t length, int32_t key, bool forced) = 0;
  // Resets the per-connection state; called by Attach.
  virtual bool OnConnect() = 0;
  // The owning session ended; releases what the connection held.
  virtual void OnDisconnect(const char* source, int32_t line) = 0;
  virtual void OnIdle() {}

  // Stores the key and the address, then calls OnConnect.
  void Attach(int32_t key, uint32_t peer_address);

  int32_t GetConnectionKey() const;
  uint32_t GetPeerAddress() const;

 private:
  int32_t connection_key_ = 0;
  uint32_t peer_address_ = 0;
};
