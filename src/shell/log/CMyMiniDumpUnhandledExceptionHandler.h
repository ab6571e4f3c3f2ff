// Owns the installation of the crash handler: while it exists a crash writes
// <dump folder>/<exe name>.<YYYYMMDDhhmmss>.dmp before the process dies (the
// dump folder is the executable's unless start-up names another). Creation
// also deletes all but the two newest dumps of this executable. Created and
// destroyed by the main thread.
#pragma once

#include <string>

#include "framework/core/NSingleton.h"
#include "framework/platform/CrashHandler.h"

class CMyMiniDumpUnhandledExceptionHandler
    : public NSingleton<CMyMiniDumpUnhandledExceptionHandler> {
 public:
  // `callback` (may be null) runs in the crash handler after the dump was
  // written and must be async-signal-safe. `dump_folder` empty means the
  // executable's folder (made when missing). False when the executable path
  // has no folder or the handler could not be installed.
  static bool CreateInstance(platform::CrashHandler::Callback callback,
                             const std::string& dump_folder = "");

  // Installs for the executable at `executable_path` (tests give a path in a
  // temporary folder), its dumps in `dump_folder` or, when that is empty, in
  // the executable's folder.
  CMyMiniDumpUnhandledExceptionHandler(const std::string& executable_path,
                                       platform::CrashHandler::Callback callback,
                                       const std::string& dump_folder = "");
  virtual ~CMyMiniDumpUnhandledExceptionHandler();
  CMyMiniDumpUnhandledExceptionHandler(const CMyMiniDumpUnhandledExceptionHandler&) = delete;
  CMyMiniDumpUnhandledExceptionHandler& operator=(const CMyMiniDumpUnhandledExceptionHandler&) =
      delete;

  bool IsOk() const { return ok_; }
  const std::string& dump_folder() const { return dump_folder_; }
  const std::string& dump_name() const { return dump_name_; }
  // The dump of the previous run when it crashed (read from, then removed
  // with, "<dump folder>/<name>.last-crash"); empty otherwise.
  const std::string& previous_crash_dump() const { return previous_crash_dump_; }

  // Deletes every "<name>.*.dmp" of the folder but the two whose names sort highest.
  static void DeleteOldDumps(const std::string& folder, const std::string& name);

 private:
  std::string dump_folder_;
  std::string dump_name_;
  std::string previous_crash_dump_;
  bool ok_ = false;
};

inline CMyMiniDumpUnhandledExceptionHandler* InstanceCMyMiniDumpUnhandledExceptionHandler() {
  return CMyMiniDumpUnhandledExceptionHandler::Guaranteed("CMyMiniDumpUnhandledExceptionHandler");
}
