/*
 * Formats the message once into a stack buffer, stamps it with the local time and passes the same
 * text to the log and then to a message box before the process ends. The log line is written
 * first, so it does not depend on the box returning.
 */
#include "shell/log/FatalError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "framework/core/NSyncObject.h"
#include "framework/platform/LocalTime.h"
#include "framework/platform/MessageBox.h"
#include "shell/log/CCriticalErrorLog.h"

void FatalError(CCriticalErrorLog* log, const char* source, int line, const char* format, ...) {
  // Never left: the process ends inside this scope.
  std::optional<NSyncObject> fatal_lock;
  if (log != nullptr) fatal_lock.emplace(log->fatal_section());

  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  const platform::LocalTime now = platform::LocalTime::Now();
  char time_text[16];
  std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  // The format decides, not the finished message: "bad id %d\n" gets no second line break. The
  // length test keeps an empty format from being read at index -1.
  const size_t format_length = std::strlen(format);
  const bool has_break = format_length > 0 && format[format_length - 1] == '\n';
  const std::string text = std::string(time_text) + " - " + message + (has_break ? "" : "\n");
  const std::string title = std::string("FatalError() - ") + time_text;

  LogWrite(log, source, line, "%s : %s", title.c_str(), text.c_str());
  platform::MessageBox::Show(text, title, platform::MessageBox::Buttons::kOk);
  // _Exit need not write out stdio buffers, so the open output streams are flushed here.
  std::fflush(nullptr);
  // Other threads may still run: end at once, without static destructors.
  std::_Exit(kFatalExitCode);
}
