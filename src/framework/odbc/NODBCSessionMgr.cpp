/*
 * Lends database connections by name and has broken ones reopened in the background. all_ owns the
 * connections of a name; one that is not borrowed is in idle_, in waiting_ for a later attempt, or
 * in reconnecting_ while the session thread works on it, and checking_ marks those of
 * reconnecting_ that are only being tried. Work goes to the thread as messages, and its reports
 * return through queue_, to be taken in under lock_ by Watch() or GetSession(). Watch() is the
 * callback handed to the thread and picks the next connection to retry or try.
 */
#include "framework/odbc/NODBCSessionMgr.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/NSyncObject.h"
#include "framework/odbc/NODBCMetrics.h"
#include "framework/odbc/NODBCSessionObject.h"
#include "framework/platform/Clock.h"

namespace {

// Tick comparison across the 32-bit wrap.
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

lcSession::lcSession(std::string name, std::string connection_string, bool grows)
    : name_(std::move(name)), connection_string_(std::move(connection_string)), grows_(grows) {}

lcSession::~lcSession() = default;

NODBCSessionMgr::NODBCSessionMgr(NODBCLogCallback log) {
  NSyncObject sync(lock_);
  if (!queue_.ok() || !InstanceNMessageMgr()->Register(GetObjectID(), this)) return;
  std::unique_ptr<NODBCSessionThread> thread(
      new (std::nothrow) NODBCSessionThread(GetObjectID(), log, [this] { Watch(); }));
  // thread_ and ok_ are set only after every step has succeeded.
  if (!thread || !thread->IsOk()) return;
  thread_ = std::move(thread);
  ok_ = true;
}

NODBCSessionMgr::~NODBCSessionMgr() {
  // The thread takes this manager's lock in its watch, so it is stopped
  // without holding it.
  Stop();
  NSyncObject sync(lock_);
  // The thread has ended (or was abandoned after its stop wait), so no
  // session object is being connected while the pools are torn down.
  for (auto& entry : m_SessionMap) {
    for (auto& session : entry.second->all_) session->Disconnect();
  }
  m_SessionMap.clear();
  thread_.reset();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

bool NODBCSessionMgr::Start() {
  NSyncObject sync(lock_);
  return thread_ && thread_->Start();
}

void NODBCSessionMgr::Stop() {
  NODBCSessionThread* thread = nullptr;
  {
    NSyncObject sync(lock_);
    thread = thread_.get();
  }
  // Only the owning thread starts, stops and destroys the session thread.
  if (thread != nullptr) thread->Stop();
}

// Only queues the message, without taking lock_; the pools change later, when TakeConnectReports()
// runs under the lock.
void NODBCSessionMgr::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

lcSession* NODBCSessionMgr::FindSession(const std::string& name) {
  const auto it = m_SessionMap.find(name);
  return it == m_SessionMap.end() ? nullptr : it->second.get();
}

// Call with lock_ held and the session already out of idle_. It is listed before the message is
// sent, because TakeConnectReport() ignores a report whose address is in no reconnecting list.
// While listed it is not lent out, so the thread has the connection to itself.
void NODBCSessionMgr::SendToThread(lcSession& pool, NODBCSessionObject* session, bool check) {
  pool.reconnecting_.push_back(session);
  if (check) pool.checking_.push_back(session);
  InstanceNMessageMgr()->Send(thread_->GetObjectID(),
                              check ? MSG_ODBC_SESSION_CHECK : MSG_ODBC_SESSION_CONNECT,
                              reinterpret_cast<intptr_t>(session), check ? 1 : 0);
}

// Makes Watch() try the idle connections that last worked before `now`. With a start of 5000, one
// idle since 4200 is tried and comes back stamped, say, 5010; once such an entry is at the front,
// the sweep ends. A new loss during a sweep moves the start forward, so connections tried before
// it are tried again.
void NODBCSessionMgr::StartSweep(lcSession& pool, uint32_t now) {
  pool.sweeping_ = true;
  pool.sweep_from_ = now;
}

StartupResult NODBCSessionMgr::Register(const std::string& name,
                                        const std::string& connection_string, int32_t count,
                                        bool grows) {
  std::unique_ptr<lcSession> pool(new (std::nothrow) lcSession(name, connection_string, grows));
  // A name already registered fails here and leaves the existing pool as it was.
  if (!pool || !m_SessionMap.emplace(name, std::move(pool)).second) {
    return STARTUP_FAIL("m_SessionMap.insert()");
  }
  lcSession& session = *m_SessionMap.at(name);
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<NODBCSessionObject> object(new (std::nothrow)
                                                   NODBCSessionObject(name, connection_string));
    if (!object) return STARTUP_FAIL("new( nothrow ) NODBCSessionObject()");
    if (!object->IsOk()) return STARTUP_FAIL("cpSessionObject->isOK()");
    session.all_.push_back(std::move(object));
  }
  // Connecting starts only when all objects exist. It runs under the caller's lock, so no session
  // can be borrowed until it is done.
  for (auto& object : session.all_) {
    StartupResult result = object->Connect();
    if (!result.ok) return result;
    session.idle_.push_back({object.get(), platform::timeGetTime()});
  }
  return StartupResult::Good();
}

StartupResult NODBCSessionMgr::AddSession(const std::string& name,
                                          const std::string& connection_string, int32_t count) {
  NSyncObject sync(lock_);
  return Register(name, connection_string, count, true);
}

StartupResult NODBCSessionMgr::AddDedicatedSession(const std::string& name,
                                                   const std::string& connection_string) {
  NSyncObject sync(lock_);
  // With `grows` false, GetSession() adds no second connection when this one is in use.
  return Register(name, connection_string, 1, false);
}

void NODBCSessionMgr::CloseSession(const std::string& name) {
  NSyncObject sync(lock_);
  lcSession* pool = FindSession(name);
  if (pool == nullptr) return;
  // The pool stays in the map so that connections still borrowed or with the thread have a place
  // to return to; ReleaseSession() and TakeConnectReport() see closed_ and disconnect them. The
  // objects themselves live on in all_.
  pool->closed_ = true;
  for (const lcSession::Idle& idle : pool->idle_) idle.object->Disconnect();
  pool->idle_.clear();
  pool->waiting_.clear();
}

void NODBCSessionMgr::TakeConnectReports() {
  NMessage message;
  while (queue_.Pop(&message)) {
    // Keep the semaphore's count in step with the queue; nobody waits on it.
    queue_.semaphore().Wait(0);
    if (message.message != MSG_ODBC_SESSION_CONNECTED || message.param1 == 0) continue;
    TakeConnectReport(reinterpret_cast<NODBCSessionObject*>(message.param1), message.param2 != 0);
  }
}

void NODBCSessionMgr::TakeConnectReport(NODBCSessionObject* object, bool failed) {
  // The report carries an address; it is trusted only when that address is
  // in the reconnecting list of some registered name.
  for (auto& entry : m_SessionMap) {
    lcSession& pool = *entry.second;
    const auto it = std::find(pool.reconnecting_.begin(), pool.reconnecting_.end(), object);
    if (it == pool.reconnecting_.end()) continue;
    pool.reconnecting_.erase(it);
    const auto checked = std::find(pool.checking_.begin(), pool.checking_.end(), object);
    const bool was_check = checked != pool.checking_.end();
    if (was_check) pool.checking_.erase(checked);
    if (pool.closed_) {
      object->Disconnect();
      return;
    }
    const uint32_t now = platform::timeGetTime();
    if (!object->IsConnected()) {
      // The database refuses connections: wait before the next attempt, and
      // find out which of the idle connections went with it.
      pool.waiting_.push_back(object);
      pool.retry_at_ = now + kRetryIntervalMs;
      StartSweep(pool, now);
      return;
    }
    // Added at the back with the current time, which keeps idle_ ordered by `since`, as the sweep
    // requires.
    pool.idle_.push_back({object, now});
    // A check that found its connection working reopened nothing, so it is left out of the
    // reconnect count.
    if (!was_check || failed) {
      GetNODBCMetrics().pool_reconnects.Get(pool.name_).Add();
      GetNODBCMetrics().pool_unreachable.Get(pool.name_).Set(0);
    }
    // A connection found dead: the others of the name are likely gone too.
    if (failed) {
      ++pool.reopened_;
      StartSweep(pool, now);
    }
    // The database answers again: every connection waiting for it is opened now.
    for (NODBCSessionObject* waiting : pool.waiting_) SendToThread(pool, waiting, false);
    // SendToThread() puts the sessions into reconnecting_ and leaves waiting_ alone, so the list
    // can be walked first and emptied afterwards.
    pool.waiting_.clear();
    return;
  }
}

void NODBCSessionMgr::Watch() {
  NSyncObject sync(lock_);
  // Reports come first: a name whose attempt has just ended leaves reconnecting_ and can get its
  // next one in this same round.
  TakeConnectReports();
  // Read after the reports were taken in, because they stamp `since` with the current time. An
  // earlier `now` could be smaller than `since`, and the unsigned difference below would wrap to a
  // huge idle time.
  const uint32_t now = platform::timeGetTime();
  for (auto& entry : m_SessionMap) {
    lcSession& pool = *entry.second;
    // One attempt of a name at a time: a database that went away is found
    // with one connection, not all of them at once.
    if (pool.closed_ || !pool.reconnecting_.empty()) continue;
    // A due retry takes the name's turn, and the idle connections are left for a later round.
    if (!pool.waiting_.empty() && !Before(now, pool.retry_at_)) {
      NODBCSessionObject* object = pool.waiting_.back();
      pool.waiting_.pop_back();
      SendToThread(pool, object, false);
      continue;
    }
    if (pool.idle_.empty()) continue;
    const lcSession::Idle front = pool.idle_.front();
    bool due = false;
    if (pool.sweeping_) {
      // The idle FIFO is in order of `since`: once its front worked after
      // the sweep began, all of them did.
      due = Before(front.since, pool.sweep_from_);
      if (!due) pool.sweeping_ = false;
    } else {
      // Outside a sweep both the name's last try and the front's last use must be an interval old.
      // With an interval of, say, 1000, a last try at 5000 and `now` at 5900, nothing is due
      // however long the front has been idle.
      due = now - pool.probed_at_ >= kProbeIntervalMs && now - front.since >= kProbeIntervalMs;
    }
    if (!due) continue;
    pool.idle_.pop_front();
    pool.probed_at_ = now;
    SendToThread(pool, front.object, true);
  }
}

NODBCSessionObject* NODBCSessionMgr::GetSession(const std::string& name) {
  const uint32_t started = platform::timeGetTime();
  for (;;) {
    {
      NSyncObject sync(lock_);
      lcSession* session = FindSession(name);
      if (session == nullptr || session->closed_) return nullptr;
      // Taking the reports here makes a connection that was just reopened available without
      // waiting for the next Watch().
      TakeConnectReports();
      if (!session->idle_.empty()) {
        // Taking the longest idle one spreads the calls over the connections and leaves the rest
        // in order of `since`.
        NODBCSessionObject* object = session->idle_.front().object;
        session->idle_.pop_front();
        return object;
      }
      // A connection that is only being tried comes back in a moment.
      const bool only_tried = !session->checking_.empty() && session->waiting_.empty();
      if (!only_tried || platform::timeGetTime() - started >= kCheckWaitMs) {
        GetNODBCMetrics().pool_waits.Get(name).Add();
        // At most one connection is added at a time, since the new one stays in reconnecting_
        // until its report. This call still gets null; the new connection serves a later one.
        if (session->grows_ && session->reconnecting_.empty() && session->waiting_.empty()) {
          std::unique_ptr<NODBCSessionObject> object(
              new (std::nothrow) NODBCSessionObject(session->name_, session->connection_string_));
          if (object && object->IsOk()) {
            NODBCSessionObject* raw = object.get();
            session->all_.push_back(std::move(object));
            SendToThread(*session, raw, false);
          }
        }
        return nullptr;
      }
    }
    // Sleeps with lock_ released, so that other callers and Watch() can go on meanwhile.
    platform::SleepMs(1);
  }
}

void NODBCSessionMgr::ReleaseSession(NODBCSessionObject* object) {
  if (object == nullptr) return;
  NSyncObject sync(lock_);
  lcSession* session = FindSession(object->GetName());
  if (session == nullptr) return;
  // An object the pool does not own is ignored, so idle_ and waiting_ hold only pointers that all_
  // keeps alive.
  const bool ours = std::any_of(session->all_.begin(), session->all_.end(),
                                [object](const auto& owned) { return owned.get() == object; });
  if (!ours) return;
  if (session->closed_) {
    object->Disconnect();
  } else if (object->IsConnected()) {
    session->idle_.push_back({object, platform::timeGetTime()});
  } else if (!session->waiting_.empty()) {
    session->waiting_.push_back(object);  // its database refuses connections
  } else {
    SendToThread(*session, object, false);
  }
}

void NODBCSessionMgr::ReportConnectionLost(const std::string& name) {
  NSyncObject sync(lock_);
  // This only marks the pool; the connections are tried one after another by later rounds of
  // Watch().
  if (lcSession* session = FindSession(name)) StartSweep(*session, platform::timeGetTime());
}

// A connection under check counts as idle, since it is expected back shortly. With 8 in all, 5 in
// idle_, 2 in reconnecting_ of which 1 is in checking_, and none waiting, the result is idle 6 and
// reconnecting 1; the eighth is borrowed and in neither count. checking_ is part of reconnecting_,
// so the subtraction cannot go below zero.
NODBCSessionMgr::PoolCounts NODBCSessionMgr::Counts(const lcSession& session) {
  PoolCounts counts;
  counts.all = session.all_.size();
  counts.idle = session.idle_.size() + session.checking_.size();
  counts.reconnecting =
      session.reconnecting_.size() - session.checking_.size() + session.waiting_.size();
  counts.reopened = session.reopened_;
  return counts;
}

std::vector<std::pair<std::string, NODBCSessionMgr::PoolCounts>> NODBCSessionMgr::GetAllPoolCounts() {
  // Reports still in the queue are not taken in here, so a finished attempt may count as
  // reconnecting a little longer.
  NSyncObject sync(lock_);
  std::vector<std::pair<std::string, PoolCounts>> out;
  for (const auto& [name, session] : m_SessionMap) {
    if (!session->closed_) out.push_back({name, Counts(*session)});
  }
  return out;
}

NODBCSessionMgr::PoolCounts NODBCSessionMgr::GetPoolCountsForTest(const std::string& name) {
  NSyncObject sync(lock_);
  TakeConnectReports();
  lcSession* session = FindSession(name);
  // An unknown name gives default counts, the same as a pool that was never registered.
  return session != nullptr ? Counts(*session) : PoolCounts{};
}
