/*
 * Splits the executable's path into a folder and a base name, and builds the marker, dump and
 * clean-up paths from them. The constructor collects the previous run's crash marker first, then
 * installs the handler, and prunes old dumps only once that succeeded. The destructor undoes the
 * installation.
 */
#include "shell/log/CMyMiniDumpUnhandledExceptionHandler.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "framework/platform/FileSystem.h"
#include "framework/platform/ProcessInfo.h"

bool CMyMiniDumpUnhandledExceptionHandler::CreateInstance(
    platform::CrashHandler::Callback callback, const std::string& dump_folder) {
  return CreateInstanceWith(platform::ProcessInfo::ExecutablePath(), callback, dump_folder);
}

CMyMiniDumpUnhandledExceptionHandler::CMyMiniDumpUnhandledExceptionHandler(
    const std::string& executable_path, platform::CrashHandler::Callback callback,
    const std::string& dump_folder) {
  const size_t slash = executable_path.rfind('/');
  // Leaves ok_ false, so the destructor uninstalls nothing.
  if (slash == std::string::npos) return;
  dump_folder_ = dump_folder.empty() ? executable_path.substr(0, slash) : dump_folder;
  dump_name_ = executable_path.substr(slash + 1);
  const size_t dot = dump_name_.rfind('.');
  // "/srv/game.bin" gives "game"; a name whose only dot comes first, such as ".game", stays whole.
  if (dot != std::string::npos && dot > 0) dump_name_.resize(dot);

  platform::FileSystem::CreateDirectory(dump_folder_);
  const std::string marker = dump_folder_ + "/" + dump_name_ + ".last-crash";
  if (std::ifstream previous{marker}) {
    std::getline(previous, previous_crash_dump_);
    previous.close();
    // Removed once read, so the next start does not report the same crash again.
    platform::FileSystem::DeleteFile(marker);
  }
  if (!platform::CrashHandler::Install(dump_folder_ + "/" + dump_name_, callback)) return;
  ok_ = true;
  DeleteOldDumps(dump_folder_, dump_name_);
}

CMyMiniDumpUnhandledExceptionHandler::~CMyMiniDumpUnhandledExceptionHandler() {
  if (ok_) platform::CrashHandler::Uninstall();
}

void CMyMiniDumpUnhandledExceptionHandler::DeleteOldDumps(const std::string& folder,
                                                          const std::string& name) {
  // The dot keeps "game" from matching the dumps of "game2".
  const std::string prefix = name + ".";
  static constexpr std::string_view kSuffix = ".dmp";
  std::vector<std::string> dumps;
  for (std::string& file : platform::FileSystem::ListFilesWithPrefix(folder, prefix)) {
    // "<name>.<anything>.dmp": at least one character between the dots.
    if (file.size() > prefix.size() + kSuffix.size() &&
        file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
      dumps.push_back(std::move(file));
    }
  }
  // Descending order puts the latest timestamp first: of days 01, 02 and 03, indexes 0 and 1 hold
  // 03 and 02, and the loop deletes 01.
  std::sort(dumps.begin(), dumps.end(), std::greater<>());
  for (size_t i = 2; i < dumps.size(); ++i) platform::FileSystem::DeleteFile(folder + "/" + dumps[i]);
}
