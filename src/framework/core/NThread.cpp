/*
 * Runs the subclass's Run() on a platform thread and derives the state from two sources: the
 * owner's running_ flag and the thread's own end flag. Start() raises the flag, and Stop() lowers
 * it once the thread is closed, which makes the object startable again.
 */
#include "framework/core/NThread.h"

#include <cassert>
#include <utility>

#include "framework/core/LogMacros.h"

NThread::NThread(std::string name) : name_(std::move(name)) {}

NThread::~NThread() {
  assert(GetState() != State::Running && "subclass destructor must call Stop()");
  // Joins a finished thread; abandons one that is still running.
  thread_.Close();
}

bool NThread::Start() {
  if (thread_.IsStarted() || GetState() != State::Idle) return false;
  if (!thread_.Start(name_, [this] { return Run(); })) return false;
  // Raised only after creation succeeded, so a failed start stays Idle; Run() may already be
  // executing while GetState() still answers Idle.
  running_.store(true, std::memory_order_release);
  return true;
}

NThread::State NThread::GetState() const {
  if (!running_.load(std::memory_order_acquire)) return State::Idle;
  return thread_.HasEnded() ? State::Finished : State::Running;
}

bool NThread::Stop() {
  bool ended = true;
  switch (GetState()) {
    case State::Idle:
      return true;
    case State::Running:
      RequestStop();
      // A thread that ignores its quit message is left running (Close detaches it).
      ended = thread_.WaitForEnd(stop_wait_ms_);
      if (!ended) {
        MAIN_LOG_ALWAYS("thread %s did not end within %u ms of its stop request; abandoned",
                        name_.c_str(), stop_wait_ms_);
      }
      break;
    // Run() has already returned, so there is nobody to ask or wait for, only the thread to close.
    case State::Finished:
      break;
  }
  thread_.Close();
  running_.store(false, std::memory_order_release);
  return ended;
}
