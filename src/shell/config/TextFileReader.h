// Reads the server's small text files (configuration, filters) the way the C
// runtime's text mode does: "\r\n" is one line break, and a long line is
// delivered in pieces of at most a given number of characters. Pure functions;
// safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TextFileReader {
 public:
  // The whole file with "\r\n" turned into "\n". False when it cannot be opened.
  static bool ReadAll(const std::string& path, std::string& text);
  // "\r\n" turned into "\n".
  static std::string NormalizeLineBreaks(std::string_view raw);
  // The text cut into lines of at most `max_chars` characters, each including
  // its "\n" when it has one; a longer line is cut into several pieces.
  static std::vector<std::string_view> SplitPieces(std::string_view text, size_t max_chars);
  // The lines of the text without their "\n", whatever their length.
  static std::vector<std::string_view> SplitLines(std::string_view text);
  // A piece seen as a C string: everything before its first zero byte.
  static std::string_view UpToZero(std::string_view piece);
};
