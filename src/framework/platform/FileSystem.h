// Folder and file operations the logs and the crash handler need: create a
// folder, list the files of a folder whose names start with a prefix, delete a
// file; and a file kept open for appending. Safe from any thread (an
// AppendFile from one at a time); failures are results, never exceptions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class FileSystem {
 public:
  // Creates one folder. True when it exists afterwards (an existing folder is fine).
  static bool CreateDirectory(const std::string& path);
  // Names (not paths) of the regular files in `directory` whose names start
  // with `prefix`, sorted byte-wise. Empty when the folder cannot be read.
  static std::vector<std::string> ListFilesWithPrefix(const std::string& directory,
                                                      const std::string& prefix);
  // Deletes one file. True when it was deleted.
  static bool DeleteFile(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool IsDirectory(const std::string& path);
  // `path` made absolute against the working directory and cleaned of "."
  // and ".." parts and of a trailing slash; the file need not exist.
  static std::string AbsolutePath(const std::string& path);
};

// A file kept open for appending, for a log: a line costs no descriptor of
// its own, so it can still be written when the process has none to spare.
// Used by one thread at a time (the log's lock); closed by the destructor.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path` for appending, creating it; one already open is closed first.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether `path` still names the open file: false once it was deleted,
  // renamed or replaced, or when nothing is open.
  bool IsAt(const std::string& path) const;
  // The open file's size in bytes; -1 when nothing is open or it is unknown.
  long long Size() const;
  // Appends all of `data` in one write where it fits; false on failure.
  bool Write(const void* data, size_t length);

 private:
  int fd_ = -1;
};

}  // namespace platform
