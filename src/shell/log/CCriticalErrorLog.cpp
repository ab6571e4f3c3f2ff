#include "shell/log/CCriticalErrorLog.h"

#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <cstring>

#include "framework/core/NSyncObject.h"
#include "framework/platform/CrashHandler.h"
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

namespace {

// The main log's current file for the crash handler: two buffers, written
// alternately under the log's write lock, and the index of the complete one
// (-1: no log). The handler reads without a lock, so a write switches the
// index only after its buffer is complete.
char g_crash_paths[2][1024];
std::atomic<int> g_crash_path_index{-1};
// The log that published last; only it unpublishes.
std::atomic<const CCriticalErrorLog*> g_crash_path_owner{nullptr};

}  // namespace

CCriticalErrorLog::CCriticalErrorLog() : NFileLog(kLogName, false) { Register(); }

CCriticalErrorLog::CCriticalErrorLog(const std::string& root, const platform::LocalTime& today)
    : NFileLog(root, "logs", kLogName, false, today) {
  Register();
}

void CCriticalErrorLog::Register() {
  if (IsOk()) platform::FileSystem::CreateDirectory(folder_path() + "/logfiles");
  SetCriticalLogWriter(this);
  PublishPathForCrash();
}

void CCriticalErrorLog::PublishPathForCrash() {
  const std::string path = CurrentFileName();
  const int current = g_crash_path_index.load();
  if (current >= 0 && g_crash_path_owner.load() == this && path == g_crash_paths[current]) return;
  if (path.size() >= sizeof g_crash_paths[0]) return;
  const int next = current == 0 ? 1 : 0;
  std::memcpy(g_crash_paths[next], path.c_str(), path.size() + 1);
  g_crash_path_owner.store(this);
  g_crash_path_index.store(next);
}

void CCriticalErrorLog::WriteLine(bool always, const char* source, int line, const char* text) {
  NFileLog::WriteLine(always, source, line, text);
  // Only the registered log is the crash handler's; a roll-over changes the file.
  if (g_crash_path_owner.load() == this) {
    NSyncObject sync(crash_path_lock_);
    PublishPathForCrash();
  }
}

void CCriticalErrorLog::WriteCrashLine(const char* dump_path) {
  const int index = g_crash_path_index.load();
  if (index < 0) return;
  platform::CrashHandler::AppendLine(g_crash_paths[index],
                                     "CrashHandler                      "
                                     "the process crashed; its dump is ",
                                     dump_path);
}

CCriticalErrorLog::~CCriticalErrorLog() {
  if (g_crash_path_owner.load() == this) g_crash_path_index.store(-1);
  if (records_boxes_) platform::MessageBox::SetHook(nullptr);
  if (GetCriticalLogWriter() == this) SetCriticalLogWriter(nullptr);
}

void CCriticalErrorLog::RecordMessageBoxes() {
  // Lock order: the box's lock, then this log's write lock. Nothing that
  // holds the write lock shows a box.
  platform::MessageBox::SetHook([this](const std::string& title, const std::string& text) {
    // The "%s" arguments keep percent signs in a title or text from being read as format
    // directives.
    WriteAlways("MessageBox", 0, "[%s] %s", title.c_str(), text.c_str());
  });
  records_boxes_ = true;
}

void CCriticalErrorLog::WriteNamedHourly(const char* file_name, const char* format, ...) {
  NSyncObject sync(fatal_section_);
  // The time is read under the lock, so waiting for it cannot put an older stamp after a newer
  // one.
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
  // Opening the file on each call lets the current hour pick it: a line at 14:59 goes to "(14)",
  // one at 15:00 to "(15)".
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return;
  std::fputs(line, file);
  std::fclose(file);
}
