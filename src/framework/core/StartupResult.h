// Outcome of a start-up step: ok flag, text ("good" on success, otherwise the
// failed step's label or an error text), and the source file and line that
// made it. A value type.
#pragma once

#include <cstdint>
#include <string>

struct StartupResult {
  bool ok = true;
  std::string text = "good";
  std::string source;
  int32_t line = 0;

  static StartupResult Good() { return StartupResult{}; }
  static StartupResult Fail(std::string text, std::string source = {}, int32_t line = 0);
};

// The result's text, a line break, and its source with the line in parentheses
// ("%s\n%s(%d)"): how located start-up errors are shown to the operator.
std::string FormatErrorRecord(const StartupResult& result);

// Bare file name of a __FILE__ text, for source locations in logs and boxes.
const char* SourceFileName(const char* path);

// A failed StartupResult located at the calling line.
#define STARTUP_FAIL(text) StartupResult::Fail((text), SourceFileName(__FILE__), __LINE__)
