// printf-style formatting helpers whose results live in a 2048-byte buffer of
// the calling thread, one buffer per helper: a result stays valid until the
// same thread calls the same helper again. Safe from any thread.
#pragma once

#include <cstdarg>

// The formatted text, cut to 2047 characters.
const char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* FormatTextV(const char* format, va_list args);

// "file(line)": the file text from its last '/' or '\' on, then the line in parentheses.
const char* FormatSourceLocation(const char* file, int line);

// The part of a source file text after its last '/' or '\'.
const char* BareSourceName(const char* file);
