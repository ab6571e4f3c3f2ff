// The fatal stop: shows a message box with the time and the message, writes it
// to the log when the log's switch is on, and ends the process. Callable from
// any thread; the log's fatal lock is taken and never left, so a second fatal
// stop on another thread waits for the first to end the process.
#pragma once

class CCriticalErrorLog;

// The exit code of a fatal stop: nonzero, so that whoever started the server
// sees the failure.
inline constexpr int kFatalExitCode = 1;

// `log` may be absent. The message is cut to 1023 characters.
[[noreturn]] void FatalError(CCriticalErrorLog* log, const char* source, int line,
                             const char* format, ...) __attribute__((format(printf, 4, 5)));
