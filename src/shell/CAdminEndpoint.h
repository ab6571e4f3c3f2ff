// The admin endpoint of the running server: /metrics (Prometheus text),
// /ready, /live, /status (JSON) and /status.txt (the same for a person),
// served by the admin listener's own thread. It reads the components only
// through their atomics and their short locks and never waits for the
// process-manager thread, so a scrape does not slow the players. Created and
// started by start-up, destroyed in shutdown (main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/NSingleton.h"
#include "framework/network/NAdminHttpServer.h"

class CAdminEndpoint : public NSingleton<CAdminEndpoint> {
 public:
  // /live answers 200 while the process-manager thread ended a pass this recently.
  static constexpr uint32_t kLiveWindowMs = 2000;

  static bool CreateInstance() { return CreateInstanceWith(); }
  ~CAdminEndpoint();
  bool IsOk() const { return true; }

  // Listens on address:port (port 0: any free one). False with *error set.
  bool Start(uint32_t address, uint16_t port, std::string* error);
  // The port listened on; 0 before Start.
  uint16_t port() const { return server_ != nullptr ? server_->port() : 0; }
  // Told by main once the server's threads run (the listeners accept).
  void SetServing(bool serving) { serving_.store(serving, std::memory_order_relaxed); }

  NAdminHttpResponse Handle(const std::string& path);

  // The pieces of the answers (tests call them directly).
  std::string MetricsText();
  // Empty when ready; else one reason per entry.
  std::vector<std::string> NotReadyReasons();
  bool IsLive();
  std::string StatusJson();
  std::string StatusText();

 private:
  friend class NSingleton<CAdminEndpoint>;
  CAdminEndpoint();

  struct Status;
  Status ReadStatus();

  std::unique_ptr<NAdminHttpServer> server_;
  std::atomic<bool> serving_{false};
  const int64_t start_unix_seconds_;
};

inline CAdminEndpoint* InstanceCAdminEndpoint() { return CAdminEndpoint::GetInstance(); }
