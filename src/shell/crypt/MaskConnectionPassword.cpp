#include "shell/crypt/MaskConnectionPassword.h"

#include <cctype>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Index of the value behind a "PWD" keyword at `at` ("PWD", blanks, '=',
// blanks), or npos when no keyword starts there. Blanks around '=' and before
// a brace are allowed in connection strings, so they must not hide a value.
size_t ValueAfterKeyword(std::string_view text, size_t at) {
  static constexpr std::string_view kKeyword = "PWD";
  if (text.size() - at < kKeyword.size()) return std::string_view::npos;
  for (size_t i = 0; i < kKeyword.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != kKeyword[i]) {
      return std::string_view::npos;
    }
  }
  size_t i = at + kKeyword.size();
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return std::string_view::npos;
  ++i;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

// Index just past the value that starts at `at` (past its ';' when there is
// one). A braced value runs to its closing brace ("}}" is an escaped brace),
// whatever it holds, and then on to the next ';'.
size_t EndOfValue(std::string_view text, size_t at) {
  size_t i = at;
  if (i < text.size() && text[i] == '{') {
    ++i;
    while (i < text.size()) {
      if (text[i] == '}') {
        if (i + 1 < text.size() && text[i + 1] == '}') {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
  }
  while (i < text.size() && text[i] != ';') ++i;
  return i < text.size() ? i + 1 : i;
}

}  // namespace

std::string MaskConnectionPassword(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t value = ValueAfterKeyword(text, i);
    if (value == std::string_view::npos) {
      out.push_back(text[i++]);
      continue;
    }
    const size_t end = EndOfValue(text, value);
    out.append(text.substr(i, value - i));  // the keyword and '=' as written
    out.append(end > value && text[end - 1] == ';' ? "XXX;" : "XXX");
    i = end;
  }
  return out;
}
