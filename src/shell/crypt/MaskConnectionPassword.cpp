#include "shell/crypt/MaskConnectionPassword.h"

#include <cctype>

namespace {

bool StartsWithKeyword(std::string_view text, size_t at) {
  static constexpr std::string_view kKeyword = "PWD=";
  if (text.size() - at < kKeyword.size()) return false;
  for (size_t i = 0; i < kKeyword.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != kKeyword[i]) return false;
  }
  return true;
}

// Index just past the value that starts at `at` (past its ';' when there is one).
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
    if (!StartsWithKeyword(text, i)) {
      out.push_back(text[i++]);
      continue;
    }
    const size_t value = i + 4;
    const size_t end = EndOfValue(text, value);
    out.append(text.substr(i, 4));  // the keyword as written
    out.append(end > value && text[end - 1] == ';' ? "XXX;" : "XXX");
    i = end;
  }
  return out;
}
