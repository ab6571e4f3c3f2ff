#include "framework/odbc/NODBCSessionMgr.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/NSyncObject.h"
#include "framework/odbc/NODBCMetrics.h"

NODBCSessionMgr::NODBCSessionMgr(NODBCLogCallback log) {
  NSyncObject sync(lock_);
  NMessageMgr* messages = InstanceNMessageMgr();
  if (!queue_.ok() || messages == nullptr || !messages->Register(GetObjectID(), this)) return;
  std::unique_ptr<NODBCSessionThread> thread(new (std::nothrow)
                                                 NODBCSessionThread(GetObjectID(), log));
  if (!thread || !thread->IsOk()) return;
  thread_ = std::move(thread);
  ok_ = true;
}

NODBCSessionMgr::~NODBCSessionMgr() {
  NSyncObject sync(lock_);
  if (thread_) thread_->Stop();
  // The thread has ended (or was abandoned after its stop wait), so no
  // session object is being connected while the pools are torn down.
  for (auto& entry : m_SessionMap) {
    for (auto& session : entry.second->all_) session->Disconnect();
  }
  m_SessionMap.clear();
  thread_.reset();
  if (NMessageMgr* messages = InstanceNMessageMgr()) messages->Unregister(GetObjectID(), this);
}

bool NODBCSessionMgr::Start() {
  NSyncObject sync(lock_);
  return thread_ && thread_->Start();
}

void NODBCSessionMgr::Stop() {
  NSyncObject sync(lock_);
  if (thread_) thread_->Stop();
}

void NODBCSessionMgr::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

lcSession* NODBCSessionMgr::FindSession(const std::string& name) {
  const auto it = m_SessionMap.find(name);
  return it == m_SessionMap.end() ? nullptr : it->second.get();
}

void NODBCSessionMgr::SendConnect(NODBCSessionObject* session) {
  if (NMessageMgr* messages = InstanceNMessageMgr()) {
    messages->Send(thread_->GetObjectID(), MSG_ODBC_SESSION_CONNECT,
                   reinterpret_cast<intptr_t>(session), 0);
  }
}

StartupResult NODBCSessionMgr::AddSession(const std::string& name,
                                          const std::string& connection_string, int32_t count) {
  NSyncObject sync(lock_);
  std::unique_ptr<lcSession> pool(new (std::nothrow) lcSession(name, connection_string));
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
  for (auto& object : session.all_) {
    StartupResult result = object->Connect();
    if (!result.ok) return result;
    session.idle_.push_back(object.get());
  }
  return StartupResult::Good();
}

void NODBCSessionMgr::TakeOneConnectReport() {
  NMessage message;
  if (!queue_.Pop(&message)) return;
  // Keep the semaphore's count in step with the queue; nobody waits on it.
  queue_.semaphore().Wait(0);
  if (message.message != MSG_ODBC_SESSION_CONNECTED || message.param1 == 0) return;
  auto* object = reinterpret_cast<NODBCSessionObject*>(message.param1);
  // The report carries an address; it is trusted only when that address is
  // in the reconnecting list of some registered name.
  for (auto& entry : m_SessionMap) {
    auto& reconnecting = entry.second->reconnecting_;
    const auto it = std::find(reconnecting.begin(), reconnecting.end(), object);
    if (it == reconnecting.end()) continue;
    if (object->IsConnected()) {
      GetNODBCMetrics().pool_reconnects.Get(entry.first).Add();
      GetNODBCMetrics().pool_unreachable.Get(entry.first).Set(0);
      entry.second->idle_.push_back(object);
      reconnecting.erase(it);
    } else {
      SendConnect(object);
    }
    return;
  }
}

NODBCSessionObject* NODBCSessionMgr::GetSession(const std::string& name) {
  NSyncObject sync(lock_);
  lcSession* session = FindSession(name);
  if (session == nullptr) return nullptr;
  if (!session->idle_.empty()) {
    NODBCSessionObject* object = session->idle_.front();
    session->idle_.pop_front();
    return object;
  }
  TakeOneConnectReport();
  GetNODBCMetrics().pool_waits.Get(name).Add();
  if (session->reconnecting_.empty()) {
    std::unique_ptr<NODBCSessionObject> object(
        new (std::nothrow) NODBCSessionObject(session->name_, session->connection_string_));
    if (object && object->IsOk()) {
      NODBCSessionObject* raw = object.get();
      session->all_.push_back(std::move(object));
      session->reconnecting_.push_back(raw);
      SendConnect(raw);
    }
  }
  return nullptr;
}

void NODBCSessionMgr::ReleaseSession(NODBCSessionObject* object) {
  if (object == nullptr) return;
  NSyncObject sync(lock_);
  lcSession* session = FindSession(object->GetName());
  if (session == nullptr) return;
  const bool ours = std::any_of(session->all_.begin(), session->all_.end(),
                                [object](const auto& owned) { return owned.get() == object; });
  if (!ours) return;
  if (object->IsConnected()) {
    session->idle_.push_back(object);
  } else {
    session->reconnecting_.push_back(object);
    SendConnect(object);
  }
}

std::vector<std::pair<std::string, NODBCSessionMgr::PoolCounts>> NODBCSessionMgr::GetAllPoolCounts() {
  NSyncObject sync(lock_);
  std::vector<std::pair<std::string, PoolCounts>> out;
  for (const auto& [name, session] : m_SessionMap) {
    out.push_back({name, {session->all_.size(), session->idle_.size(), session->reconnecting_.size()}});
  }
  return out;
}

NODBCSessionMgr::PoolCounts NODBCSessionMgr::GetPoolCountsForTest(const std::string& name) {
  NSyncObject sync(lock_);
  PoolCounts counts;
  if (lcSession* session = FindSession(name)) {
    counts.all = session->all_.size();
    counts.idle = session->idle_.size();
    counts.reconnecting = session->reconnecting_.size();
  }
  return counts;
}
