// Reader for Windows profile (.ini) files such as myip.ini: "[section]"
// headers and "key=value" lines. Section and key names compare without regard
// to case, surrounding blanks are trimmed, one pair of surrounding quotes is
// removed from a value, lines starting with ';' are comments, and the first
// occurrence of a key in a section wins. A value object; read from one thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class ProfileFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty profile.
  static ProfileFile Load(const std::string& path);
  // Parses profile text (any bytes; lines end at "\n", "\r\n" or "\r").
  static ProfileFile Parse(const std::string& text);

  // The value of key in section, or `default_value` when either is absent.
  // Like a fixed buffer of `buffer_size` bytes, the result keeps at most
  // buffer_size - 1 characters.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& default_value, size_t buffer_size = 260) const;

 private:
  struct Entry {
    std::string section;  // lower-cased
    std::string key;      // lower-cased
    std::string value;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform
