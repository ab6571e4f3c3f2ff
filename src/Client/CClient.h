// An outgoing connection driven by CClientMgr: its name, peer address and
// port, and disconnect requests. Process-manager thread only, except
// PushMessage (any thread).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/NInter.h"
#include "framework/core/NObject.h"
#include "framework/network/NIPAddr.h"
#include "framework/platform/Socket.h"

class CClient : public NInter, public NObject {
 public:
  CClient(std::string name, uint32_t address, int32_t port)
      : name_(std::move(name)), address_(address), port_(port) {}
  ~CClient() override = default;
  CClient(const CClient&) = delete;
  CClient& operator=(const CClient&) = delete;

  virtual void Process() = 0;
  virtual bool Send(const void* bytes, int32_t length) = 0;
  // Asks for the connection to be closed at its next step.
  virtual void AddDisconnectReqCnt(const char* source, int32_t reason) = 0;
  virtual int32_t GetDisconnectReqCnt() const = 0;
  // A connect of the connect thread succeeded; the connection takes the socket.
  virtual void OnConnected(platform::SocketHandle socket) = 0;
  // Prepares the stream object for the next connection.
  virtual void OpenStream() = 0;

  const std::string& GetName() const { return name_; }
  uint32_t GetAddress() const { return address_.GetAddress(); }
  int32_t GetPort() const { return port_; }

 private:
  const std::string name_;
  const NIPAddr address_;
  const int32_t port_;
};
