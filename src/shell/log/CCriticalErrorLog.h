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

  // The lock of the hourly files, also taken (and never left) by FatalError.
  platform::CriticalSection& fatal_section() { return fatal_section_; }

 private:
  // Makes logfiles/ and becomes the framework's log.
  void Register();

  platform::CriticalSection fatal_section_;
  bool records_boxes_ = false;
};

inline CCriticalErrorLog* InstanceCCriticalErrorLog() { return CCriticalErrorLog::GetInstance(); }
