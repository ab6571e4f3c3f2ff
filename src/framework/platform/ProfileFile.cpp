/*
 * Turns profile text into a flat list of section, key and value entries and answers lookups by
 * scanning it in file order. Parse lower-cases the names as it stores them and GetString
 * lower-cases what it is asked for, so the two must keep using the same Lower.
 */
#include "framework/platform/ProfileFile.h"

#include <fstream>
#include <iterator>

namespace platform {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    // Changes ASCII letters only, whatever the locale; bytes of other encodings pass through
    // untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string Unquote(const std::string& value) {
  // A lone quote is both front and back, and size() - 2 would wrap around for it.
  if (value.size() >= 2) {
    const char open = value.front();
    if ((open == '"' || open == '\'') && value.back() == open) {
      return value.substr(1, value.size() - 2);
    }
  }
  return value;
}

}  // namespace

ProfileFile ProfileFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ProfileFile();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text);
}

ProfileFile ProfileFile::Parse(const std::string& text) {
  ProfileFile profile;
  std::string section;
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;

    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // For "[ Net ] x" close is 6, so five characters are taken and trimmed to "net". Without a
      // bracket the rest of the line is the name.
      const size_t close = line.find(']');
      section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos
                                                                     : close - 1)));
      in_section = true;
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_section || equals == std::string::npos) continue;
    // The first '=' splits the line, so "a=b=c" stores "b=c". Trimming comes before unquoting,
    // which keeps blanks inside the quotes.
    profile.entries_.push_back(
        {section, Lower(Trim(line.substr(0, equals))), Unquote(Trim(line.substr(equals + 1)))});
  }
  return profile;
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& default_value, size_t buffer_size) const {
  const std::string wanted_section = Lower(section);
  const std::string wanted_key = Lower(key);
  std::string value = default_value;
  for (const Entry& entry : entries_) {
    if (entry.section == wanted_section && entry.key == wanted_key) {
      value = entry.value;
      break;
    }
  }
  // Must come before the subtraction below, which would wrap for 0. The cut applies to the default
  // value too.
  if (buffer_size == 0) return {};
  if (value.size() > buffer_size - 1) value.resize(buffer_size - 1);
  return value;
}

}  // namespace platform
