// Pools of open ODBC connections, one pool per database name. Owns every
// session object it created (pools only grow) and the background session
// thread that reopens dropped connections. A session object is always in
// exactly one place: idle here, borrowed by one handler, or reconnecting.
// GetSession/ReleaseSession are safe from any thread; CreateInstance, Start,
// AddSession, Stop and DestroyInstance run on the start-up/shutdown thread.
// Lock order: this manager's lock is taken last; NMessageMgr is only called
// with it held in the direction manager -> thread queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/NInter.h"
#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"
#include "framework/core/NSingleton.h"
#include "framework/core/StartupResult.h"
#include "framework/odbc/NODBCSessionObject.h"
#include "framework/odbc/NODBCSessionThread.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

// The pool of one database name. Private to NODBCSessionMgr; guarded by its lock.
class lcSession {
 public:
  lcSession(std::string name, std::string connection_string)
      : name_(std::move(name)), connection_string_(std::move(connection_string)) {}
  virtual ~lcSession() = default;
  lcSession(const lcSession&) = delete;
  lcSession& operator=(const lcSession&) = delete;

 private:
  friend class NODBCSessionMgr;

  const std::string name_;
  const std::string connection_string_;
  // Every session object of the name ever made, in creation order (owned).
  std::vector<std::unique_ptr<NODBCSessionObject>> all_;
  // Waiting for or inside a background connection attempt.
  std::vector<NODBCSessionObject*> reconnecting_;
  // Connected and unused; the front has been idle longest.
  std::deque<NODBCSessionObject*> idle_;
};

class NODBCSessionMgr : public NSingleton<NODBCSessionMgr>, public NObject, public NInter {
 public:
  // `log` reports failed background connections; it may be null.
  static bool CreateInstance(NODBCLogCallback log) { return CreateInstanceWith(log); }

  ~NODBCSessionMgr() override;

  bool IsOk() const { return ok_; }

  // Starts the session thread. Called once, before the first AddSession.
  bool Start();
  // Stops the session thread (quit message, bounded wait).
  void Stop();

  // Registers `name` with `count` connections and opens them in order. Fails
  // with "m_SessionMap.insert()" for a name already registered, or with the
  // first failed step's text.
  StartupResult AddSession(const std::string& name, const std::string& connection_string,
                           int32_t count);

  // An idle connected session of `name`, or null. A call that finds none first
  // takes in one finished background connection, then, when nothing of `name`
  // is being connected, starts one more connection in the background; it still
  // returns null. Safe from any thread.
  NODBCSessionObject* GetSession(const std::string& name);
  // Gives a borrowed session back: a connected one becomes idle (at the back),
  // a disconnected one goes to the session thread. Null and foreign objects
  // are ignored. Safe from any thread.
  void ReleaseSession(NODBCSessionObject* session);

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  struct PoolCounts {
    size_t all = 0;
    size_t idle = 0;
    size_t reconnecting = 0;
  };
  // Sizes of the pool of `name` (all zero for an unknown name).
  PoolCounts GetPoolCountsForTest(const std::string& name);
  // Sizes of every pool, by name (a scrape; takes the lock briefly).
  std::vector<std::pair<std::string, PoolCounts>> GetAllPoolCounts();

 private:
  friend class NSingleton<NODBCSessionMgr>;
  explicit NODBCSessionMgr(NODBCLogCallback log);

  lcSession* FindSession(const std::string& name) REQUIRES(lock_);
  void TakeOneConnectReport() REQUIRES(lock_);
  void SendConnect(NODBCSessionObject* session) REQUIRES(lock_);

  bool ok_ = false;
  NMessageQueue queue_;
  platform::CriticalSection lock_;
  // Guarded by lock_:
  std::map<std::string, std::unique_ptr<lcSession>> m_SessionMap GUARDED_BY(lock_);
  std::unique_ptr<NODBCSessionThread> thread_ GUARDED_BY(lock_);
};

inline NODBCSessionMgr* InstanceNODBCSessionMgr() { return NODBCSessionMgr::GetInstance(); }
