// Owns the server's completion port and its 32 worker threads, and creates
// and destroys the stream object registry. Created in start-up, workers
// started and stopped by the process manager, destroyed in shutdown; the
// port and the worker list are written only then, while no worker runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/NSingleton.h"
#include "framework/network/NNetworkWorkThread.h"
#include "framework/platform/CompletionPort.h"

class NNetworkMgr : public NSingleton<NNetworkMgr> {
 public:
  static constexpr int32_t kWorkerCount = 32;

  // REQUIRES: NMessageMgr exists (the workers register with it).
  static bool CreateInstance() { return CreateInstanceWith(); }

  // Closes the port, stops and deletes the workers, destroys NStreamObjectMgr.
  virtual ~NNetworkMgr();
  NNetworkMgr(const NNetworkMgr&) = delete;
  NNetworkMgr& operator=(const NNetworkMgr&) = delete;

  bool IsOk() const { return ok_; }

  // Starts every worker in order; false at the first that fails (later ones stay idle).
  bool StartWorkers();
  // The stop protocol: a quit message to every worker through NMessageMgr,
  // then one empty completion per worker so that each blocked one wakes.
  // Returns once every worker ended (or was abandoned after its stop wait).
  void StopWorkers();

  platform::CompletionPort& GetCompletionPort() { return *port_; }
  const std::vector<std::unique_ptr<NNetworkWorkThread>>& GetWorkers() const { return workers_; }

 private:
  friend class NSingleton<NNetworkMgr>;
  NNetworkMgr();

  bool ok_ = false;
  std::unique_ptr<platform::CompletionPort> port_;
  std::vector<std::unique_ptr<NNetworkWorkThread>> workers_;
};

inline NNetworkMgr* InstanceNNetworkMgr() { return NNetworkMgr::Guaranteed("NNetworkMgr"); }
