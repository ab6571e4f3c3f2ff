// A per-machine mutex identified by a name: a lock file in the temporary
// directory held with flock, which the kernel releases when the process dies,
// so a crashed server never blocks the next start. Owned by one thread.
#pragma once

#include <string>

namespace platform {

class NamedMutex {
 public:
  enum class Result {
    kAcquired,       // this process now holds the name
    kAlreadyExists,  // another process holds it
    kFailed,         // the lock file could not be opened
  };

  NamedMutex() = default;
  // Releases the name when it is held.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Tries to take the name without waiting. The lock file is
  // <temp dir>/<name>.lock; the temp dir is $TMPDIR or /tmp.
  Result Create(const std::string& name);
  void Close();

  // Path of the lock file used for `name` (for operators and tests).
  static std::string LockFilePath(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace platform
