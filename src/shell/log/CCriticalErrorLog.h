// The server's main log, <log folder>/CriticalErrorHSVR(YYYYMMDD).txt, and the writer of
// the hourly named files in logs/logfiles. While it exists it is the log that
// the framework layers write through (GetCriticalLogWriter). Created and
// destroyed by the main thread; writes come from any thread.
#pragma once

#include <string>

#include "framework/core/NSingleton.h"
#include "framework/platform/CriticalSection.h"
#include "shell/log/NFileLog.h"

class CCriticalErrorLog : public NFileLog, public NSingleton<CCriticalErrorLog> {
 public:
  // The log below the working directory, output switch off. The instance
  // also records every message box the process shows.
  static bool CreateInstance();
  // The same below `root`, dated `today` (tests).
  static bool CreateInstanceAt(const std::string& root, const platform::LocalTime& today);

  static constexpr const char* kLogName = "CriticalErrorHSVR";

  // The log in the process's log folder (NFileLog::ProcessLogFolder).
  CCriticalErrorLog();
  // The log below `root`, dated `today` (tests).
  CCriticalErrorLog(const std::string& root, const platform::LocalTime& today);
  // Unregisters from the framework when it is the registered log, and stops
  // recording message boxes when it did.
  ~CCriticalErrorLog() override;

  // Writes the title and text of every message box shown from now on as a
  // line of this log, whatever the output switch says.
  void RecordMessageBoxes();

  // Appends one line "YYYY-MM-DD hh:mm:ss.mmm <message>" to
  // logs/logfiles/<YYYY-MM-DD(hh)>_<file_name>, whatever the output switch says.
  // The message is cut to 1023 characters; a file that cannot be opened loses the line.
  void WriteNamedHourly(const char* file_name, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  void WriteLine(bool always, const char* source, int line, const char* text) override;

  // The crash handler's line: "the process crashed; its dump is <path>",
  // appended to the file the registered main log writes to. Async-signal-
  // safe (open, write, close on a path kept ready); nothing without a log.
  static void WriteCrashLine(const char* dump_path);

  // The lock of the hourly files, also taken (and never left) by FatalError.
  platform::CriticalSection& fatal_section() { return fatal_section_; }

 private:
  // Makes logfiles/ and becomes the framework's log.
  void Register();
  // Keeps the current file's path where WriteCrashLine finds it.
  void PublishPathForCrash();

  platform::CriticalSection fatal_section_;
  platform::CriticalSection crash_path_lock_;  // serialises PublishPathForCrash
  bool records_boxes_ = false;
};

inline CCriticalErrorLog* InstanceCCriticalErrorLog() { return CCriticalErrorLog::GetInstance(); }
