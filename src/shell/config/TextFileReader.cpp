/*
 * Loads a file as raw bytes, folds its line breaks and cuts the result into pieces or lines.
 * ReadAll closes its own file handle and hands the bytes to NormalizeLineBreaks. The split methods
 * return views, so the text passed to them must outlive the result.
 */
#include "shell/config/TextFileReader.h"

#include <cstdio>

bool TextFileReader::ReadAll(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string raw;
  char buffer[8192];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    raw.append(buffer, n);
  }
  std::fclose(file);
  // The whole file is folded at once, so a "\r\n" that straddles two 8192-byte reads is still
  // recognised.
  text = NormalizeLineBreaks(raw);
  return true;
}

std::string TextFileReader::NormalizeLineBreaks(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

std::vector<std::string_view> TextFileReader::SplitPieces(std::string_view text,
                                                          size_t max_chars) {
  std::vector<std::string_view> pieces;
  // With a limit of 0 the inner loop would never advance and the outer one would never end.
  if (max_chars == 0) return pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && end - start < max_chars) {
      // The "\n" counts toward the limit: with max_chars 3, "abcdef\n" gives "abc", "def" and
      // "\n".
      if (text[end++] == '\n') break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::vector<std::string_view> TextFileReader::SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view TextFileReader::UpToZero(std::string_view piece) {
  const size_t zero = piece.find('\0');
  return zero == std::string_view::npos ? piece : piece.substr(0, zero);
}
