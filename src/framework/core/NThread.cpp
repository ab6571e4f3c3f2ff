#include "framework/core/NThread.h"

#include <cassert>
#include <utility>

NThread::NThread(std::string name) : name_(std::move(name)) {}

NThread::~NThread() {
  assert(GetState() != State::Running && "subclass destructor must call Stop()");
  // Joins a finished thread; abandons one that is still running.
  thread_.Close();
}

bool NThread::Start() {
  if (thread_.IsStarted() || GetState() != State::Idle) return false;
  if (!thread_.Start(name_, [this] { return Run(); })) return false;
  running_.store(true, std::memory_order_release);
  return true;
}

NThread::State NThread::GetState() const {
  if (!running_.load(std::memory_order_acquire)) return State::Idle;
  return thread_.HasEnded() ? State::Finished : State::Running;
}

void NThread::Stop() {
  switch (GetState()) {
    case State::Idle:
      return;
    case State::Running:
      RequestStop();
      // A thread that ignores its quit message is left running (Close detaches it).
      thread_.WaitForEnd(stop_wait_ms_);
      break;
    case State::Finished:
      break;
  }
  thread_.Close();
  running_.store(false, std::memory_order_release);
}
