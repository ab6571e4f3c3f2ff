/*
 * Formats each notice on the caller's stack, then takes the lock only to number and store it. The
 * map is keyed by the rising sequence number, so its first entry is the oldest line.
 */
#include "shell/log/NOutputTextMgr.h"

#include <cstdarg>
#include <cstdio>

#include "framework/core/NSyncObject.h"
#include "framework/platform/LocalTime.h"

void NOutputTextMgr::Print(const char* format, ...) {
  char notice[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(notice, sizeof notice, format, args);
  va_end(args);

  const platform::LocalTime now = platform::LocalTime::Now();
  char line[2100];
  std::snprintf(line, sizeof line, "[%02d:%02d:%02d:%04d] %s", now.hour, now.minute, now.second,
                now.millisecond, notice);

  NSyncObject sync(lock_);
  ++sequence_;
  lines_[sequence_] = line;
  if (lines_.size() > kMaxLines) lines_.erase(lines_.begin());
}

int32_t NOutputTextMgr::GetCount() const {
  NSyncObject sync(lock_);
  return sequence_;
}

std::string NOutputTextMgr::GetLine(int32_t sequence) const {
  NSyncObject sync(lock_);
  const auto found = lines_.find(sequence);
  return found != lines_.end() ? found->second : std::string();
}
