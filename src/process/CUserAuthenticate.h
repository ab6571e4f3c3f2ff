// The pending logins: which client connection asked to enter with which
// account, from the enter request until the account server answers. Owns
// copies of its entries, not the protocol handlers they name. Every operation
// takes the table's lock, so it is safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"
#include "process/ClientRef.h"

class CUserProcess;

struct PendingLogin {
  CUserProcess* process = nullptr;  // the client's handler; not owned, may be null
  int32_t connection_key = 0;       // the serial of the connection that asked
  uint32_t auth_code = 0;
  uint32_t client_address = 0;      // network byte order

  ClientRef client() const { return ClientRef(process, connection_key); }
};

class CUserAuthenticate : public NSingleton<CUserAuthenticate> {
 public:
  static bool CreateInstance() { return CreateInstanceWith(); }

  CUserAuthenticate() = default;
  virtual ~CUserAuthenticate() = default;
  CUserAuthenticate(const CUserAuthenticate&) = delete;
  CUserAuthenticate& operator=(const CUserAuthenticate&) = delete;
  bool IsOk() const { return true; }

  // Inserts or overwrites the account's entry; ignores ids outside the accepted range.
  void Register(uint32_t aid, const PendingLogin& entry);
  bool Contains(uint32_t aid);
  // Copies the account's entry out and erases it; none when there is no entry.
  std::optional<PendingLogin> Take(uint32_t aid);
  // Erases the account's entry only when `client` registered it (a later
  // enter request of the account on another connection keeps its own); true
  // when it did.
  bool Forget(uint32_t aid, const ClientRef& client);
  size_t GetCount();

 private:
  platform::CriticalSection lock_;
  // Guarded by lock_.
  std::map<uint32_t, PendingLogin> entries_ GUARDED_BY(lock_);
};

inline CUserAuthenticate* InstanceCUserAuthenticate() { return CUserAuthenticate::Guaranteed("CUserAuthenticate"); }
