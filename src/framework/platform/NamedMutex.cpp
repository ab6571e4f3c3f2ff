#include "framework/platform/NamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

NamedMutex::~NamedMutex() { Close(); }

std::string NamedMutex::LockFilePath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  // A name may not reach outside the temp directory.
  std::string safe;
  for (char c : name) safe += (c == '/' || c == '\0') ? '_' : c;
  return dir + "/" + safe + ".lock";
}

NamedMutex::Result NamedMutex::Create(const std::string& name) {
  Close();
  const std::string path = LockFilePath(name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Result::kFailed;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held_elsewhere = errno == EWOULDBLOCK;
    close(fd);
    return held_elsewhere ? Result::kAlreadyExists : Result::kFailed;
  }
  fd_ = fd;
  return Result::kAcquired;
}

void NamedMutex::Close() {
  if (fd_ < 0) return;
  // Closing the descriptor drops the flock. The file stays: removing it could
  // let a third process lock a fresh inode while a second one waits on the old.
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
