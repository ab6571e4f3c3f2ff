// A client connection as the account tables name it: the client's protocol
// handler and the serial of the connection it served. Plain value, not owning
// the handler; resolved on the process-manager thread.
#pragma once

#include <cstdint>

class CUserProcess;

class ClientRef {
 public:
  ClientRef() = default;
  ClientRef(CUserProcess* process, int32_t connection_key)
      : process_(process), connection_key_(connection_key) {}
  // The connection `user` serves now.
  static ClientRef Of(CUserProcess& user);

  // The handler while it still serves that connection; null when it names no
  // handler, or once the connection ended and the pooled handler serves none
  // or another one.
  CUserProcess* Resolve() const;

  CUserProcess* process() const { return process_; }
  int32_t connection_key() const { return connection_key_; }
  bool operator==(const ClientRef& other) const = default;

 private:
  CUserProcess* process_ = nullptr;  // not owned; handlers are pooled and outlive every reference
  int32_t connection_key_ = 0;
};
