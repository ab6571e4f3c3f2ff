// Folder and file operations the logs and the crash handler need: create a
// folder, list the files of a folder whose names start with a prefix, delete a
// file. Safe from any thread; failures are results, never exceptions.
#pragma once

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

}  // namespace platform
