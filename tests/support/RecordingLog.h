// A log that keeps its lines in memory, for tests of code that writes through
// NLogWriter. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/core/NLogWriter.h"

class RecordingLog : public NLogWriter {
 public:
  explicit RecordingLog(bool enabled = true) : enabled_(enabled) {}

  void WriteLine(bool /*always*/, const char* /*source*/, int /*line*/, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  bool IsOutputEnabled() const override { return enabled_; }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  const bool enabled_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Registers a RecordingLog as the critical error log for one scope.
class ScopedCriticalLog {
 public:
  explicit ScopedCriticalLog(bool enabled = true) : log_(enabled) { SetCriticalLogWriter(&log_); }
  ~ScopedCriticalLog() { SetCriticalLogWriter(nullptr); }
  ScopedCriticalLog(const ScopedCriticalLog&) = delete;
  ScopedCriticalLog& operator=(const ScopedCriticalLog&) = delete;

  RecordingLog& log() { return log_; }

 private:
  RecordingLog log_;
};
