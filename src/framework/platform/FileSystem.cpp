/*
 * Wraps file system calls so that callers see plain results and not the system's error. The folder
 * half keeps no state: each call asks the file system afresh. The append half keeps one
 * descriptor, with -1 meaning closed, and its writing, size and identity checks all fail early in
 * that state.
 */
#include "framework/platform/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

bool FileSystem::CreateDirectory(const std::string& path) {
  std::error_code error;
  fs::create_directory(path, error);
  // The second call decides the result, because create_directory also returns false for a folder
  // that already exists. A regular file at the path gives false.
  return fs::is_directory(path, error);
}

std::vector<std::string> FileSystem::ListFilesWithPrefix(const std::string& directory,
                                                         const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(directory, error);
  if (error) return names;
  for (const fs::directory_entry& entry : it) {
    std::error_code status_error;
    if (!entry.is_regular_file(status_error)) continue;
    std::string name = entry.path().filename().string();
    // compare clips the range to the name's length, so a name shorter than the prefix is simply
    // unequal. An empty prefix matches every name.
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FileSystem::DeleteFile(const std::string& path) {
  std::error_code error;
  return fs::remove(path, error);
}

bool FileSystem::FileExists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool FileSystem::IsDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::string FileSystem::AbsolutePath(const std::string& path) {
  std::error_code error;
  // Normalising works on the text alone and follows no symbolic links: "/srv/logs/../x/" becomes
  // "/srv/x/", and the loop below trims it to "/srv/x".
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool AppendFile::Open(const std::string& path) {
  Close();
  do {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

void AppendFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool AppendFile::IsAt(const std::string& path) const {
  if (fd_ < 0) return false;
  struct stat open_file {};
  struct stat named {};
  if (fstat(fd_, &open_file) != 0 || stat(path.c_str(), &named) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

long long AppendFile::Size() const {
  struct stat open_file {};
  if (fd_ < 0 || fstat(fd_, &open_file) != 0) return -1;
  return static_cast<long long>(open_file.st_size);
}

bool AppendFile::Write(const void* data, size_t length) {
  if (fd_ < 0) return false;
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = write(fd_, next, length);
    // Interrupted before any byte was written, so the same range is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace platform
