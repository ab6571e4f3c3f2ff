#include "shell/log/CCriticalErrorLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/core/NSyncObject.h"
#include "framework/platform/FileSystem.h"
#include "framework/platform/MessageBox.h"

bool CCriticalErrorLog::CreateInstance() {
  if (!CreateInstanceWith()) return false;
  InstanceCCriticalErrorLog()->RecordMessageBoxes();
  return true;
}

bool CCriticalErrorLog::CreateInstanceAt(const std::string& root,
                                         const platform::LocalTime& today) {
  if (!CreateInstanceWith(root, today)) return false;
  InstanceCCriticalErrorLog()->RecordMessageBoxes();
  return true;
}

CCriticalErrorLog::CCriticalErrorLog() : NFileLog(kLogName, false) { Register(); }

CCriticalErrorLog::CCriticalErrorLog(const std::string& root, const platform::LocalTime& today)
    : NFileLog(root, "logs", kLogName, false, today) {
  Register();
}

void CCriticalErrorLog::Register() {
  if (IsOk()) platform::FileSystem::CreateDirectory(folder_path() + "/logfiles");
  SetCriticalLogWriter(this);
}

CCriticalErrorLog::~CCriticalErrorLog() {
  if (records_boxes_) platform::MessageBox::SetHook(nullptr);
  if (GetCriticalLogWriter() == this) SetCriticalLogWriter(nullptr);
}

void CCriticalErrorLog::RecordMessageBoxes() {
  // Lock order: the box's lock, then this log's write lock. Nothing that
  // holds the write lock shows a box.
  platform::MessageBox::SetHook([this](const std::string& title, const std::string& text) {
    WriteAlways("MessageBox", 0, "[%s] %s", title.c_str(), text.c_str());
  });
  records_boxes_ = true;
}

void CCriticalErrorLog::WriteNamedHourly(const char* file_name, const char* format, ...) {
  NSyncObject sync(fatal_section_);
  const platform::LocalTime now = platform::LocalTime::Now();

  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  const size_t format_length = std::strlen(format);
  char line[1200];
  if (format_length == 0) {
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d.%03d  error strlenXXXX [%d]\n",
                  now.year, now.month, now.day, now.hour, now.minute, now.second,
                  now.millisecond, 0);
  } else {
    const bool has_break = format[format_length - 1] == '\n';
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d.%03d %s%s", now.year,
                  now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                  message, has_break ? "" : "\n");
  }

  char hour[32];
  std::snprintf(hour, sizeof hour, "%04d-%02d-%02d(%02d)", now.year, now.month, now.day,
                now.hour);
  const std::string path = folder_path() + "/logfiles/" + hour + "_" + file_name;
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return;
  std::fputs(line, file);
  std::fclose(file);
}
