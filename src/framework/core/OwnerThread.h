// The thread that owns a kind of state (the process-manager thread, the main
// thread's window loop) and a check that stops the process when another
// thread calls in. The owner claims the role when its loop starts and gives
// it back when the loop ends; while nobody holds it (start-up, shutdown, a
// test playing the owner) every thread passes. Claim and check are safe from
// any thread.
#pragma once

#include <atomic>
#include <thread>

class OwnerThread {
 public:
  // `role` names the owner in the stop message ("process-manager").
  explicit OwnerThread(const char* role) : role_(role) {}
  OwnerThread(const OwnerThread&) = delete;
  OwnerThread& operator=(const OwnerThread&) = delete;

  // The calling thread owns the role until the scope ends; the previous
  // owner (or none) is restored then.
  class Scope {
   public:
    explicit Scope(OwnerThread& owner);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    OwnerThread& owner_;
    std::thread::id previous_;
  };

  // True when a thread holds the role and it is not the calling one.
  bool IsHeldByAnotherThread() const;
  // Writes "<function> was called on a thread that is not the <role>
  // thread" to standard error and aborts when IsHeldByAnotherThread().
  void Check(const char* function) const;

  const char* role() const { return role_; }

 private:
  const char* role_;
  std::atomic<std::thread::id> owner_{};
};

// The thread that runs the protocol handlers, their account tables and the
// passes of the components.
OwnerThread& ProcessManagerThread();
// The thread that runs the status window's message loop.
OwnerThread& MainWindowThread();

// The entries' checks are compiled into debug and sanitizer builds
// (HSVR_THREAD_CHECKS is set by the sanitizer builds); elsewhere they cost
// nothing.
#if !defined(NDEBUG) || defined(HSVR_THREAD_CHECKS)
#define HSVR_OWNER_THREAD_CHECKS 1
#define HSVR_CHECK_OWNER(owner) (owner).Check(__PRETTY_FUNCTION__)
#else
#define HSVR_OWNER_THREAD_CHECKS 0
#define HSVR_CHECK_OWNER(owner) static_cast<void>(sizeof(&(owner)))
#endif

// At an entry only the process-manager thread may call.
#define HSVR_ON_PROCESS_MANAGER_THREAD() HSVR_CHECK_OWNER(ProcessManagerThread())
// At an entry only the main thread's window loop may call.
#define HSVR_ON_MAIN_WINDOW_THREAD() HSVR_CHECK_OWNER(MainWindowThread())
