// Pools of open ODBC connections, one pool per database name. Owns every
// session object it created (pools only grow) and the background session
// thread that reopens dropped connections and tries idle ones, so that a
// database that went away and came back is found and reconnected before a
// caller needs it. A session object is always in exactly one place: idle
// here, borrowed by one handler, or with the session thread (being connected
// or tried) or waiting for the next connect attempt after a failed one.
// GetSession/ReleaseSession/ReportConnectionLost are safe from any thread;
// Watch runs on the session thread; CreateInstance, Start, AddSession,
// AddDedicatedSession, CloseSession, Stop and DestroyInstance run on the
// start-up/shutdown thread. Lock order: this manager's lock is taken last;
// NMessageMgr is only called with it held in the direction manager -> thread
// queue.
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
#include "framework/odbc/NODBCSessionThread.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NODBCSessionObject;

// The pool of one database name. Private to NODBCSessionMgr; guarded by its lock.
class lcSession {
 public:
  lcSession(std::string name, std::string connection_string, bool grows);
  virtual ~lcSession();
  lcSession(const lcSession&) = delete;
  lcSession& operator=(const lcSession&) = delete;

 private:
  friend class NODBCSessionMgr;

  struct Idle {
    NODBCSessionObject* object;
    // When it was last known to work: connected, given back, or tried.
    uint32_t since;
  };

  const std::string name_;
  const std::string connection_string_;
  // False for a dedicated connection: a miss does not add one.
  const bool grows_;
  // Closed by its owner: nothing is handed out, returning objects are disconnected.
  bool closed_ = false;
  // Every session object of the name ever made, in creation order (owned).
  std::vector<std::unique_ptr<NODBCSessionObject>> all_;
  // With the session thread: being connected, or (those also in checking_) tried.
  std::vector<NODBCSessionObject*> reconnecting_;
  std::vector<NODBCSessionObject*> checking_;
  // Disconnected after a failed connect; the watch tries one of them again
  // every kRetryIntervalMs and, once one connects, all the others.
  std::vector<NODBCSessionObject*> waiting_;
  uint32_t retry_at_ = 0;
  // Connected and unused; the front has been idle longest (smallest `since`).
  std::deque<Idle> idle_;
  // A connection of this name was found dead at sweep_from_: every idle one
  // not known to work since then is tried, one after the other.
  bool sweeping_ = false;
  uint32_t sweep_from_ = 0;
  // When the watch last tried an idle connection of this name.
  uint32_t probed_at_ = 0;
  // Connections found dead by the thread that it opened again.
  size_t reopened_ = 0;
};

class NODBCSessionMgr : public NSingleton<NODBCSessionMgr>, public NObject, public NInter {
 public:
  // The longest-idle connection of a pool is tried when it has been idle this
  // long, and no more often than this per pool.
  static constexpr uint32_t kProbeIntervalMs = 500;
  // While a database refuses connections, one connect is tried this often.
  static constexpr uint32_t kRetryIntervalMs = 250;
  // A request that finds no idle connection while one is being tried waits
  // this long at most for it (a try takes well under a millisecond).
  static constexpr uint32_t kCheckWaitMs = 50;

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
  // Registers `name` with one connection that is never added to: the
  // dedicated connection of one component. Opened here; reopened in the
  // background like the pools' connections. Fails as AddSession does.
  StartupResult AddDedicatedSession(const std::string& name, const std::string& connection_string);
  // Disconnects the connections of `name` and hands none out any more (the
  // name stays taken). Objects borrowed or with the thread are disconnected
  // when they come back.
  void CloseSession(const std::string& name);

  // An idle connected session of `name`, or null. First takes in every
  // finished background attempt. A call that finds none idle waits up to
  // kCheckWaitMs when one of the name is only being tried; then, when nothing
  // of `name` is being connected or waiting to be, it starts one more
  // connection in the background (not for a dedicated one); it still returns
  // null. Safe from any thread.
  NODBCSessionObject* GetSession(const std::string& name);
  // Gives a borrowed session back: a connected one becomes idle (at the back),
  // a disconnected one goes to the session thread (or waits, while its
  // database refuses connections). Null and foreign objects are ignored.
  // Safe from any thread.
  void ReleaseSession(NODBCSessionObject* session);
  // A call of `name` found its connection gone: the idle connections of the
  // name are tried one after the other in the background. Safe from any thread.
  void ReportConnectionLost(const std::string& name);

  // The session thread's regular look at the pools: takes in finished
  // attempts, tries one connection again of a database that refused, goes on
  // with a sweep, tries the longest-idle connection of a quiet pool.
  void Watch();

  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override;

  struct PoolCounts {
    size_t all = 0;
    // Connected and unused (one of them may be being tried by the thread).
    size_t idle = 0;
    // Being connected by the thread or waiting for the next connect attempt.
    size_t reconnecting = 0;
    // Connections the thread found dead and opened again.
    size_t reopened = 0;
  };
  // Sizes of the pool of `name` (all zero for an unknown name).
  PoolCounts GetPoolCountsForTest(const std::string& name);
  // Sizes of every pool, by name (a scrape; takes the lock briefly).
  std::vector<std::pair<std::string, PoolCounts>> GetAllPoolCounts();

 private:
  friend class NSingleton<NODBCSessionMgr>;
  explicit NODBCSessionMgr(NODBCLogCallback log);

  StartupResult Register(const std::string& name, const std::string& connection_string,
                         int32_t count, bool grows) REQUIRES(lock_);
  lcSession* FindSession(const std::string& name) REQUIRES(lock_);
  void TakeConnectReports() REQUIRES(lock_);
  void TakeConnectReport(NODBCSessionObject* object, bool failed) REQUIRES(lock_);
  static void StartSweep(lcSession& pool, uint32_t now);
  static PoolCounts Counts(const lcSession& session);
  void SendToThread(lcSession& pool, NODBCSessionObject* session, bool check) REQUIRES(lock_);

  bool ok_ = false;
  NMessageQueue queue_;
  platform::CriticalSection lock_;
  // Guarded by lock_:
  std::map<std::string, std::unique_ptr<lcSession>> m_SessionMap GUARDED_BY(lock_);
  std::unique_ptr<NODBCSessionThread> thread_ GUARDED_BY(lock_);
};

inline NODBCSessionMgr* InstanceNODBCSessionMgr() { return NODBCSessionMgr::GetInstance(); }
