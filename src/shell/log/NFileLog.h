// A text log below the working directory: one line per write, files named
// "<folder>/<log name>(YYYYMMDD).txt", then "-0001.txt", "-0002.txt", ... as
// each file passes 3 MiB; files older than 90 days are deleted when the log is
// created. Owns its position and the open file; writes are serialised by its
// lock and may come from any thread; the output switch is a flag read without
// a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/core/NLogWriter.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/FileSystem.h"
#include "framework/platform/LocalTime.h"
#include "framework/platform/ThreadAnnotations.h"

class NFileLog : public NLogWriter {
 public:
  // A file whose size reaches this is not continued; a write that takes the
  // size past it moves the next write to the next index.
  static constexpr int32_t kRollOverBytes = 0x300000;
  static constexpr int kKeepDays = 90;
  static constexpr int32_t kMaxFileIndex = 9999;

  // The folder of the process's own logs: <working directory>/logs unless
  // start-up chose another (--log-dir) before the first log was made. Main
  // thread, before any log exists.
  static void SetProcessLogFolder(const std::string& absolute_path);
  static std::string ProcessLogFolder();

  // The log in the process's log folder, dated today.
  NFileLog(const std::string& log_name, bool output);
  // The log in <root>/<folder_name>, dated `today` (tests give both).
  NFileLog(const std::string& root, const std::string& folder_name, const std::string& log_name,
           bool output, const platform::LocalTime& today);
  ~NFileLog() override = default;
  NFileLog(const NFileLog&) = delete;
  NFileLog& operator=(const NFileLog&) = delete;

  // True when a file index below 10000 could be chosen at construction.
  bool IsOk() const { return ok_; }

  bool IsOutputEnabled() const override { return output_.load(std::memory_order_relaxed); }
  // While on, every line written to the file is also written to standard
  // error as one line "<N>LEVEL <source(line)> <text>", with the text's own
  // line breaks turned into spaces: <5>NOTICE for writes that ignore the
  // output switch, <6>INFO for the others (the prefix is the syslog
  // priority journald reads). The file is written as before.
  void SetStandardErrorMirror(bool on) { mirror_.store(on, std::memory_order_relaxed); }
  void SetOutputEnabled(bool on) { output_.store(on, std::memory_order_relaxed); }

  // One line "<source(line) in 33 columns> [YYYY-MM-DD hh:mm:ss.mmm] <text>".
  // Without `always` nothing is written while the output switch is off. The
  // file is kept open, so a line needs no free descriptor; a file that
  // cannot be opened loses the line and the folder is created again.
  void WriteLine(bool always, const char* source, int line, const char* text) override;

  const std::string& root() const { return root_; }
  const std::string& folder_path() const { return folder_path_; }
  // Path of the file with the given index.
  std::string FileName(int32_t index) const;
  // Path of the file the next line goes to.
  std::string CurrentFileName() const;
  int32_t FileIndexForTest() const;
  int32_t FileSizeForTest() const;

 private:
  bool SetUp(const std::string& log_name, const platform::LocalTime& today);
  void DeleteOldFiles(const std::string& log_name, const platform::LocalTime& today);

  const std::string root_;
  const std::string folder_path_;
  std::string base_path_;
  std::atomic<bool> output_;
  std::atomic<bool> mirror_{false};
  bool ok_ = false;

  mutable platform::CriticalSection lock_;
  // Guarded by lock_:
  int32_t file_index_ GUARDED_BY(lock_) = 0;
  int32_t file_size_ GUARDED_BY(lock_) = 0;
  platform::AppendFile file_ GUARDED_BY(lock_);
};

// Write/WriteAlways on a log that may be absent (nothing is written then).
void LogWrite(NLogWriter* log, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void LogWriteAlways(NLogWriter* log, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
