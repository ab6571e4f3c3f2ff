// A per-machine mutex identified by a name: a lock file held with flock, which
// the kernel releases when the process dies, so a crashed server never blocks
// the next start. The lock files live in one fixed folder of the machine that
// only the server's user may write, so no other user can take or hold a name.
// Owned by one thread.
#pragma once

#include <string>

namespace platform {

class NamedMutex {
 public:
  enum class Result {
    kAcquired,       // this process now holds the name
    kAlreadyExists,  // another process holds it
    kFailed,         // the folder or the lock file is unusable (see failure())
  };

  // The machine's lock folder. Created (mode 755) when missing; refused when
  // it is not a folder owned by this process's user or when its group or
  // others may write it.
  static constexpr const char* kMachineLockDirectory = "/run/hsvr";
  // Test-only: names another lock folder, so that tests can run servers side
  // by side beside one an operator runs. Never set it in production.
  static constexpr const char* kTestLockDirectoryVariable = "HSVR_TEST_LOCK_DIR";

  NamedMutex() = default;
  // Releases the name when it is held.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Tries to take the name without waiting; the lock file is
  // <lock folder>/<name>.lock.
  Result Create(const std::string& name);
  // The same in a lock folder of the caller's choice (same checks): for
  // claims that belong to something other than the machine, such as the ids
  // a test holds on one database cluster.
  Result CreateIn(const std::string& directory, const std::string& name);
  void Close();
  // Why the last Create failed (empty after success).
  const std::string& failure() const { return failure_; }

  // The lock folder in use: the test-only override or kMachineLockDirectory.
  static std::string LockDirectory();
  // Path of the lock file used for `name` (for operators and tests).
  static std::string LockFilePath(const std::string& name);

 private:
  int fd_ = -1;
  std::string failure_;
};

}  // namespace platform
