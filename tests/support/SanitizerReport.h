// Sanitizer reports of a child program the test started (the server of an
// end-to-end test), read from its captured output. Used on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A program built with a sanitizer prints each report on standard error,
// ending in a "SUMMARY: ...Sanitizer" line; one there fails the test even
// when the behaviour the test checks came out right.
inline void ExpectNoSanitizerReport(const std::string& output) {
  for (size_t at = output.find("SUMMARY: "); at != std::string::npos;
       at = output.find("SUMMARY: ", at + 1)) {
    const std::string line = output.substr(at, output.find('\n', at) - at);
    if (line.find("Sanitizer") != std::string::npos) {
      ADD_FAILURE() << "the child reported: " << line << "\n" << output;
      return;
    }
  }
}
