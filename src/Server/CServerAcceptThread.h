// A listening server's accept thread: owns the listening socket (opened in the
// constructor, closed with the thread) and does nothing but accept
// connections and send each new socket to its server as a message. Its own
// thread runs Run(); construction, Stop and destruction belong to the server's
// owner thread (the main thread).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NThread.h"
#include "framework/platform/Socket.h"

class CServerAcceptThread : public NThread, public NInter, public NObject {
 public:
  // The zone listener's accept queue; the client listener's is a setting
  // (CLIENT_LISTEN_BACKLOG, ServerSettings).
  static constexpr int kZoneBacklog = 100;

  struct Params {
    const char* thread_name;
    const char* listen_line;  // "[USER] listen %s:%d"
    int32_t accept_code;
    int32_t quit_code;
  };

  // Opens, binds and listens on address:port (port 0: any free port) with an
  // accept queue of `backlog` connections (the kernel caps it at
  // net.core.somaxconn); IsOk() tells whether that worked.
  // REQUIRES: NMessageMgr exists.
  CServerAcceptThread(const Params& params, int32_t owner_id, uint32_t address, uint16_t port,
                      int backlog);
  ~CServerAcceptThread() override;

  bool IsOk() const { return ok_; }
  uint16_t GetListenPort() const { return bound_port_; }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;
  // Stops accepting: wakes a blocked accept, stops the thread, closes the socket.
  void StopAccepting();

 protected:
  int Run() override;
  // Wakes a blocked accept and pushes the quit message. The socket itself is
  // closed only after the thread ended, so its number cannot be reused under it.
  void RequestStop() override;

 private:
  // Accept failed with `error` for want of descriptors: close one waiting
  // client at once, and log the condition at most once per interval.
  void RefuseForWantOfDescriptors(int error);

  const Params params_;
  const int32_t owner_id_;
  NMessageQueue queue_;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  // Held in reserve so that, out of descriptors, a waiting client can still
  // be accepted and closed at once instead of hanging. Accept thread only
  // after construction.
  platform::SocketHandle spare_ = platform::kInvalidSocket;
  // When the out-of-descriptors line was last written (tick), and how many
  // clients were closed for that reason since; at most one line per
  // kDescriptorLogIntervalMs.
  static constexpr uint32_t kDescriptorLogIntervalMs = 10000;
  bool descriptor_logged_ = false;
  uint32_t descriptor_logged_at_ = 0;
  uint32_t refused_since_log_ = 0;
  uint16_t bound_port_ = 0;
  bool ok_ = false;
};
