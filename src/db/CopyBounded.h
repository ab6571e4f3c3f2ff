// Copies a zero-terminated text into a fixed field, at most `max_chars`
// characters; the rest of the field keeps its zeros. The field must hold
// max_chars + 1 bytes. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstring>

inline void CopyBounded(char* field, const char* text, size_t max_chars) {
  size_t length = 0;
  while (length < max_chars && text[length] != '\0') ++length;
  std::memcpy(field, text, length);
}
