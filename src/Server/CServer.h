// A listening server (clients or zone servers): its accept thread, its pool
// of session objects, the map of its live sessions and their schedule.
// Process() runs on the process-manager thread and turns accept notifications
// into sessions, steps the sessions that have work or a due time (idle ones
// cost nothing) and releases the finished ones; StartAccept/StopAccept
// and construction run on the main thread. The session count is read by the
// status window from the main thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Server/CServerAcceptThread.h"
#include "Server/CSessionSchedule.h"
#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"

class CSessionObject;

// The live sessions of a server, ordered by object id: a sorted flat map.
using LiveSessionMap = std::vector<std::pair<int64_t, CSessionObject*>>;
class NPacketHandler;
class NStreamObject;
class NStreamOperationPacketLength;

class CServer : public NInter, public NObject {
 public:
  static constexpr int32_t kRecvCapacity = 20480;
  static constexpr int32_t kSendCapacity = 102400;

  struct Params {
    std::string name;
    CServerAcceptThread::Params accept;
    int32_t accepts_per_pass;
  };

  ~CServer() override;
  CServer(const CServer&) = delete;
  CServer& operator=(const CServer&) = delete;

  bool IsOk() const { return ok_; }
  const std::string& GetName() const { return params_.name; }

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  bool StartAccept();
  // Stops the accept thread; established connections stay as they are.
  void StopAccept();
  void Process();

  // Live sessions as sampled at the start of the last Process().
  int32_t GetSessionCount() const { return session_count_.load(std::memory_order_relaxed); }
  uint16_t GetListenPort() const { return accept_thread_ ? accept_thread_->GetListenPort() : 0; }
  const LiveSessionMap& GetLiveSessionsForTest() const { return live_; }
  // Sessions stepped in the last Process() (tests, benchmarks).
  size_t GetSteppedCountForTest() const { return stepping_.size(); }

 protected:
  explicit CServer(Params params);
  // Creates the accept thread; the subclass calls it last in its constructor.
  void OpenListener(uint32_t address, uint16_t port, int backlog);

  // What differs between the client and the zone server.
  virtual CSessionObject* AllocateSession() = 0;
  virtual void FreeSession(CSessionObject* session) = 0;
  virtual NPacketHandler& PacketHandlerOf(CSessionObject& session) = 0;
  virtual const NStreamOperationPacketLength& LengthOperation() const = 0;
  virtual void InitSession(CSessionObject& session, NStreamObject* stream, uint32_t address) = 0;
  virtual void OnSessionStarted(CSessionObject& session) = 0;

  // Live sessions by object id, ascending; the pool owns them.
  const LiveSessionMap& live_sessions() const { return live_; }

  bool ok_ = false;

 private:
  void StartSession(platform::SocketHandle socket, uint32_t address);
  // The entry of `id`, or where it would go.
  LiveSessionMap::iterator FindLive(int64_t id);

  const Params params_;
  NMessageQueue queue_;
  std::unique_ptr<CServerAcceptThread> accept_thread_;
  LiveSessionMap live_;
  CSessionSchedule schedule_;
  std::vector<CSessionObject*> stepping_;  // this pass's sessions (reused)
  std::atomic<int32_t> session_count_{0};
};
