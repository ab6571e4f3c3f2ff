#include "shell/log/NFileLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/NSyncObject.h"
#include "framework/platform/FileSystem.h"
#include "framework/platform/ProcessInfo.h"
#include "shell/log/TextFormat.h"

namespace {

std::string DateText(const platform::LocalTime& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
  return text;
}

// Size of an existing file, or -1 when it cannot be opened for reading.
long FileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  long size = -1;
  // The size stays -1 when the seek fails, and ftell gives -1 on its own error, so the caller has
  // one failure value to test.
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  return size;
}

// Set once by start-up before any log exists; empty means <working directory>/logs.
std::string g_process_log_folder;

// The parent of a folder path and its last name ("/var/log/hsvr": "/var/log", "hsvr").
std::string ParentOf(const std::string& folder) { return folder.substr(0, folder.rfind('/')); }
std::string LastNameOf(const std::string& folder) { return folder.substr(folder.rfind('/') + 1); }

}  // namespace

void NFileLog::SetProcessLogFolder(const std::string& absolute_path) {
  g_process_log_folder = absolute_path;
}

std::string NFileLog::ProcessLogFolder() {
  return g_process_log_folder.empty() ? platform::ProcessInfo::WorkingDirectory() + "/logs"
                                      : g_process_log_folder;
}

NFileLog::NFileLog(const std::string& log_name, bool output)
    : NFileLog(ParentOf(ProcessLogFolder()), LastNameOf(ProcessLogFolder()), log_name, output,
               platform::LocalTime::Now()) {}

NFileLog::NFileLog(const std::string& root, const std::string& folder_name,
                   const std::string& log_name, bool output, const platform::LocalTime& today)
    : root_(root), folder_path_(root + "/" + folder_name), output_(output) {
  // Called from the body, not as the initializer of ok_: SetUp uses the lock, index and size,
  // which are declared after ok_ and would not be constructed yet.
  ok_ = SetUp(log_name, today);
}

bool NFileLog::SetUp(const std::string& log_name, const platform::LocalTime& today) {
  platform::FileSystem::CreateDirectory(folder_path_);
  base_path_ = folder_path_ + "/" + log_name + "(" + DateText(today) + ")";
  DeleteOldFiles(log_name, today);

  NSyncObject sync(lock_);
  file_index_ = 0;
  file_size_ = 0;
  // Without the unnumbered file the day starts fresh at index 0; numbered files are not looked
  // for.
  if (!platform::FileSystem::FileExists(FileName(0))) return true;
  int32_t next = 1;
  while (next <= kMaxFileIndex + 1 && platform::FileSystem::FileExists(FileName(next))) ++next;
  if (next > kMaxFileIndex + 1) {
    file_index_ = next;  // 10000 or more files of this day: no index left
    return false;
  }
  // `next` is the first free index. With ".txt" and "-0001.txt" present it is 2: a "-0001.txt" of
  // 1000000 bytes is continued at index 1 with that size, while one of 3145728 bytes or more, or
  // one that cannot be read, leaves it alone and starts index 2.
  const long last_size = FileSize(FileName(next - 1));
  if (last_size < 0 || last_size >= kRollOverBytes) {
    file_index_ = next;
  } else {
    file_index_ = next - 1;
    file_size_ = static_cast<int32_t>(last_size);
  }
  // When file 9999 is full the index becomes 10000 and the result is false; a 9999 with room left
  // gives true.
  return file_index_ <= kMaxFileIndex;
}

void NFileLog::DeleteOldFiles(const std::string& log_name, const platform::LocalTime& today) {
  // Names are compared byte-wise over the length of "<log name>(YYYYMMDD)" of
  // the limit day, so every file of the same name dated before it sorts lower.
  const std::string limit = log_name + "(" + DateText(today.AddDays(-kKeepDays)) + ")";
  for (const std::string& name :
       platform::FileSystem::ListFilesWithPrefix(folder_path_, log_name)) {
    // A file dated 91 days back sorts lower and is deleted; one dated exactly 90 days back
    // compares equal, whatever follows its date, and stays.
    if (name.compare(0, limit.size(), limit) < 0) {
      platform::FileSystem::DeleteFile(folder_path_ + "/" + name);  // a failure leaves it
    }
  }
}

std::string NFileLog::FileName(int32_t index) const {
  if (index == 0) return base_path_ + ".txt";
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%04d.txt", index);
  return base_path_ + suffix;
}

void NFileLog::WriteLine(bool always, const char* source, int line, const char* text) {
  if (!always && !IsOutputEnabled()) return;
  const platform::LocalTime now = platform::LocalTime::Now();
  const char* location = FormatSourceLocation(source, line);
  if (mirror_.load(std::memory_order_relaxed)) {
    std::string mirrored = always ? "<5>NOTICE " : "<6>INFO ";
    mirrored += location;
    mirrored += ' ';
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
      mirrored += *c == '\n' || *c == '\r' ? ' ' : *c;
    }
    while (mirrored.back() == ' ') mirrored.pop_back();
    mirrored += '\n';
    // One write per line, so lines of several threads do not interleave.
    std::fwrite(mirrored.data(), 1, mirrored.size(), stderr);
  }

  char head[256];
  std::snprintf(head, sizeof head, "%-33s [%02d-%02d-%02d %02d:%02d:%02d.%03d] ", location,
                now.year, now.month, now.day, now.hour, now.minute, now.second,
                now.millisecond);
  std::string formatted = head;
  formatted += text != nullptr ? text : "";
  formatted += '\n';

  NSyncObject sync(lock_);
  // The file stays open between lines; it is opened again when it rolled
  // over, when a write failed, or when its name no longer leads to it
  // (deleted or moved away).
  const std::string path = FileName(file_index_);
  if (!file_.IsAt(path)) {
    if (!file_.Open(path)) {
      // The folder may have been removed: recreate it so the next line gets through.
      platform::FileSystem::CreateDirectory(folder_path_);
      return;
    }
    // A file made again at the name starts empty.
    const long long size = file_.Size();
    file_size_ = size > 0 ? static_cast<int32_t>(std::min<long long>(size, kRollOverBytes)) : 0;
  }
  if (!file_.Write(formatted.data(), formatted.size())) {
    file_.Close();
    return;
  }
  file_size_ += static_cast<int32_t>(formatted.size());
  if (file_size_ > kRollOverBytes) {
    ++file_index_;
    file_size_ = 0;
    file_.Close();
  }
}

std::string NFileLog::CurrentFileName() const {
  NSyncObject sync(lock_);
  return FileName(file_index_);
}

int32_t NFileLog::FileIndexForTest() const {
  NSyncObject sync(lock_);
  return file_index_;
}

int32_t NFileLog::FileSizeForTest() const {
  NSyncObject sync(lock_);
  return file_size_;
}

void LogWrite(NLogWriter* log, const char* source, int line, const char* format, ...) {
  // Tested before va_start, so this early return owes no va_end.
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  log->WriteV(false, source, line, format, args);
  va_end(args);
}

void LogWriteAlways(NLogWriter* log, const char* source, int line, const char* format, ...) {
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  log->WriteV(true, source, line, format, args);
  va_end(args);
}
