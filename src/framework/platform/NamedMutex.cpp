#include "framework/platform/NamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

NamedMutex::~NamedMutex() { Close(); }

std::string NamedMutex::LockDirectory() {
  const char* test_dir = std::getenv(kTestLockDirectoryVariable);
  return (test_dir != nullptr && *test_dir != '\0') ? test_dir : kMachineLockDirectory;
}

namespace {

std::string LockFileIn(const std::string& directory, const std::string& name) {
  // A name may not reach outside the lock folder.
  std::string safe;
  for (char c : name) safe += (c == '/' || c == '\0') ? '_' : c;
  return directory + "/" + safe + ".lock";
}

}  // namespace

std::string NamedMutex::LockFilePath(const std::string& name) {
  return LockFileIn(LockDirectory(), name);
}

NamedMutex::Result NamedMutex::Create(const std::string& name) {
  return CreateIn(LockDirectory(), name);
}

NamedMutex::Result NamedMutex::CreateIn(const std::string& dir, const std::string& name) {
  Close();
  failure_.clear();
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    failure_ = "cannot create " + dir + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  // A folder someone else owns or may write would let that user take the
  // name first or swap the lock file.
  struct stat folder {};
  if (lstat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    failure_ = dir + " is not a folder";
    return Result::kFailed;
  }
  if (folder.st_uid != geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    failure_ = dir + " must belong to this user and be writable by it alone";
    return Result::kFailed;
  }
  const std::string path = LockFileIn(dir, name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    failure_ = "cannot open " + path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held_elsewhere = errno == EWOULDBLOCK;
    if (!held_elsewhere) failure_ = "cannot lock " + path + ": " + std::strerror(errno);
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
