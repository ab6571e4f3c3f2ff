// The process-wide crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT
// it writes a dump file "<prefix>.<YYYYMMDDhhmmss>.dmp" (signal, fault address,
// thread, backtrace, the memory map of /proc/self/maps), calls an optional
// callback, then re-raises the signal with its default action so the process
// still dies as it would have. The handler itself uses only async-signal-safe
// calls and runs on an alternate stack: Install gives the installing thread
// one, and every thread platform::Thread starts holds its own ThreadStack, so a
// stack overflow on any of them is still reported. Install/Uninstall run on
// the main thread.
#pragma once

#include <string>

namespace platform {

class CrashHandler {
 public:
  // Runs inside the signal handler: it must itself be async-signal-safe.
  using Callback = void (*)();

  // Installs the handler for the five signals. `dump_prefix` is the dump
  // folder and file name without the time and extension (at most 4000
  // characters). False when a handler is already installed or the system refused.
  static bool Install(const std::string& dump_prefix, Callback callback);
  // Restores the actions that were in place before Install.
  static void Uninstall();

  // The calling thread's own alternate signal stack, for as long as the
  // object lives: made and removed on the thread it serves (a signal stack
  // belongs to one thread and is not inherited by the threads it starts).
  class ThreadStack {
   public:
    ThreadStack();
    ~ThreadStack();
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;
    // False when the system refused the stack (the thread then runs without).
    bool installed() const { return memory_ != nullptr; }

   private:
    void* memory_ = nullptr;
  };
};

}  // namespace platform
