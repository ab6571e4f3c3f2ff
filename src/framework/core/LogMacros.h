// The log macros of every layer: each writes one printf-style line with the
// calling file's name and line to a log that may be absent (nothing is
// written then). MAIN_LOG honours the main log's output switch,
// MAIN_LOG_ALWAYS ignores it, TRACE writes to the login trail. Safe from any
// thread.
#pragma once

#include "framework/core/NLogWriter.h"
#include "framework/core/StartupResult.h"

#define HSVR_LOG_TO(writer, always, ...)                                              \
  do {                                                                               \
    if (NLogWriter* hsvr_log_writer_ = (writer)) {                                   \
      if (always)                                                                    \
        hsvr_log_writer_->WriteAlways(SourceFileName(__FILE__), __LINE__, __VA_ARGS__); \
      else                                                                           \
        hsvr_log_writer_->Write(SourceFileName(__FILE__), __LINE__, __VA_ARGS__);    \
    }                                                                                \
  } while (0)

#define MAIN_LOG(...) HSVR_LOG_TO(GetCriticalLogWriter(), false, __VA_ARGS__)
#define MAIN_LOG_ALWAYS(...) HSVR_LOG_TO(GetCriticalLogWriter(), true, __VA_ARGS__)
#define TRACE(...) HSVR_LOG_TO(GetEnterTraceLogWriter(), false, __VA_ARGS__)
