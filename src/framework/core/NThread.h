// One named worker thread with the framework's start/stop protocol: Start()
// runs Run() on a new thread; Stop() asks the thread to end with RequestStop()
// (which pushes the subclass's quit message into its own queue) and waits up to
// 3000 ms; a thread that does not end in time is abandoned, not killed.
// Start and Stop are called by the owning thread only; GetState from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/platform/Thread.h"

class NThread {
 public:
  enum class State { Idle, Running, Finished };

  static constexpr uint32_t kStopWaitMs = 3000;

  explicit NThread(std::string name);
  // REQUIRES: the subclass destructor has called Stop() (RequestStop is pure
  // here and cannot be reached once the subclass is gone). A thread still
  // running at this point is abandoned.
  virtual ~NThread();
  NThread(const NThread&) = delete;
  NThread& operator=(const NThread&) = delete;

  // False when a thread is already held, the state is not Idle, or creation failed.
  bool Start();
  // Idle: nothing. Finished: releases the thread. Running: RequestStop(), wait
  // up to the stop wait, release (or abandon) the thread. Always ends Idle.
  // False when the thread was abandoned (it ignored its stop and still runs);
  // that is written to the main log with the thread's name.
  bool Stop();

  // Finished once Run() has returned, until Stop() makes the object Idle again.
  State GetState() const;
  // Kernel id of the running thread; 0 while Idle.
  uint32_t GetThreadID() const { return thread_.id(); }
  const std::string& GetName() const { return name_; }

  // Shortens the stop wait so that tests of stubborn threads stay fast.
  void SetStopWaitForTest(uint32_t milliseconds) { stop_wait_ms_ = milliseconds; }

 protected:
  // The thread body; its result is the thread's exit code.
  virtual int Run() = 0;
  // Called by Stop() on the stopping thread: push the own quit message.
  virtual void RequestStop() = 0;

 private:
  const std::string name_;
  platform::Thread thread_;
  // Written by the owner (Idle, Running); Finished is read from the thread's end flag.
  std::atomic<bool> running_{false};
  uint32_t stop_wait_ms_ = kStopWaitMs;
};
