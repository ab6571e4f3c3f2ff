#include "framework/platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

bool FileSystem::CreateDirectory(const std::string& path) {
  std::error_code error;
  fs::create_directory(path, error);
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
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace platform
