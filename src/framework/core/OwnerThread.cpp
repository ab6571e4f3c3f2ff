// The owner roles of the server and their check; safe from any thread.
#include "framework/core/OwnerThread.h"

#include <cstdio>
#include <cstdlib>

// The exchange claims the role and reads the previous holder in one atomic step; nested scopes
// must end in reverse order to restore the right owner.
OwnerThread::Scope::Scope(OwnerThread& owner)
    : owner_(owner), previous_(owner.owner_.exchange(std::this_thread::get_id())) {}

OwnerThread::Scope::~Scope() { owner_.owner_.store(previous_); }

bool OwnerThread::IsHeldByAnotherThread() const {
  const std::thread::id owner = owner_.load();
  // The id is loaded once, so both comparisons judge the same owner even if a scope ends in
  // between.
  return owner != std::thread::id() && owner != std::this_thread::get_id();
}

void OwnerThread::Check(const char* function) const {
  if (!IsHeldByAnotherThread()) return;
  std::fprintf(stderr, "%s was called on a thread that is not the %s thread\n", function, role_);
  std::fflush(stderr);
  std::abort();
}

OwnerThread& ProcessManagerThread() {
  static OwnerThread owner("process-manager");
  return owner;
}

OwnerThread& MainWindowThread() {
  static OwnerThread owner("main window");
  return owner;
}
