/*
 * Builds failed start-up results and formats them for display.
 */
#include "framework/core/StartupResult.h"

#include <cstring>
#include <utility>

StartupResult StartupResult::Fail(std::string text, std::string source, int32_t line) {
  StartupResult result;
  result.ok = false;
  result.text = std::move(text);
  result.source = std::move(source);
  result.line = line;
  return result;
}

std::string FormatErrorRecord(const StartupResult& result) {
  return result.text + "\n" + result.source + "(" + std::to_string(result.line) + ")";
}

const char* SourceFileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // Points into path without copying, so the result lives only as long as path.
  return slash != nullptr ? slash + 1 : path;
}
