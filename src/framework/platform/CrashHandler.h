// The process-wide crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT
// it writes a dump file "<prefix>.<YYYYMMDDhhmmss>.dmp" (signal, fault address,
// thread, the crashed thread's raw backtrace, every thread's backtrace with
// function, file and line as elfutils' eu-stack reads them from the debug
// information, the memory map of /proc/self/maps), records the dump's path in
// "<prefix>.last-crash", calls an optional callback, then re-raises the signal with its default action so the process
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
  // Runs inside the signal handler with the dump's path: it must itself be
  // async-signal-safe.
  using Callback = void (*)(const char* dump_path);

  // Installs the handler for the five signals. `dump_prefix` is the dump
  // folder and file name without the time and extension (at most 4000
  // characters). False when a handler is already installed or the system refused.
  static bool Install(const std::string& dump_prefix, Callback callback);
  // Restores the actions that were in place before Install.
  static void Uninstall();

  // Appends `text` and `more` and a line break to the file at `path`, with
  // open, write and close only: safe inside the crash handler's callback.
  static void AppendLine(const char* path, const char* text, const char* more);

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
