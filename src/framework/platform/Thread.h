// One operating-system thread with a name, a timed wait for its end, and the
// choice to abandon it. Start/WaitForEnd/Close are called by the owning thread
// only; HasEnded is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class Thread {
 public:
  Thread();
  // Closes the thread (abandons it when it is still running).
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread named `name` (the kernel keeps the first 15
  // characters), with an alternate signal stack of its own for the crash
  // handler. False when a thread is already held or creation failed.
  bool Start(const std::string& name, std::function<int()> body);

  bool IsStarted() const { return thread_.joinable(); }
  // True once the body has returned. Safe from any thread.
  bool HasEnded() const;
  // Waits until the body has returned or timeout_ms passed (real time). True when it ended.
  bool WaitForEnd(uint32_t timeout_ms);
  // Releases the thread: joins it when it has ended, otherwise abandons it (it
  // goes on running until it returns or the process exits). No-op when none is held.
  void Close();

  // Kernel thread id (gettid) of the started thread; 0 when none was started.
  uint32_t id() const { return id_; }
  // The body's result; meaningful once HasEnded().
  int exit_code() const;

 private:
  struct Control;  // shared with the running thread, so an abandoned thread never touches *this

  std::shared_ptr<Control> control_;
  std::thread thread_;
  uint32_t id_ = 0;
};

}  // namespace platform
