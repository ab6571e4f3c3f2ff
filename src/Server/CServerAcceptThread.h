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
  // Accept failed with `error` for want of descriptors: waits up to
  // kRefusalWaitMs for a client, serves it when a descriptor is free by now
  // and closes it at once otherwise; logs the condition when it begins and
  // once per interval while it lasts.
  void RefuseForWantOfDescriptors(int error);
  // An accept succeeded: logs the end of a logged want of descriptors.
  void EndDescriptorEpisode();
  // Sends an accepted socket to the server (closes it when that fails).
  void HandOver(platform::SocketHandle socket, uint32_t peer);

  const Params params_;
  const int32_t owner_id_;
  NMessageQueue queue_;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  // Held in reserve so that, out of descriptors, a waiting client can still
  // be accepted and closed at once instead of hanging. Accept thread only
  // after construction.
  platform::SocketHandle spare_ = platform::kInvalidSocket;
  // Whether an out-of-descriptors line was ever written and when (tick),
  // whether the episode it reported still lasts, and how many clients were
  // closed for want of descriptors since the last line; at most one such
  // line per kDescriptorLogIntervalMs. Accept thread only.
  static constexpr uint32_t kDescriptorLogIntervalMs = 10000;
  static constexpr uint32_t kRefusalWaitMs = 100;
  bool descriptor_logged_ = false;
  bool episode_logged_ = false;
  uint32_t descriptor_logged_at_ = 0;
  uint32_t refused_since_log_ = 0;
  uint16_t bound_port_ = 0;
  bool ok_ = false;
};
