#include "framework/odbc/NODBCConnectionString.h"

#include "framework/platform/ProcessInfo.h"

namespace {

bool NeedsBraces(const std::string& value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  return value.find_first_of(";{}") != std::string::npos;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsPwdKeyAt(const std::string& text, size_t at) {
  static const char kKey[] = "pwd=";
  if (at + 4 > text.size()) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (Lower(text[at + i]) != kKey[i]) return false;
  }
  return true;
}

}  // namespace

std::string NODBCConnectionString::FileDsn(const std::string& dsn_file,
                                           const std::string& password) {
  std::string path;
  if (dsn_file.empty() || dsn_file.front() != '/') {
    path.append(platform::ProcessInfo::WorkingDirectory()).append("/");
  }
  path.append(dsn_file);
  std::string value;
  if (NeedsBraces(password)) {
    value.push_back('{');
    for (char c : password) {
      value.push_back(c);
      if (c == '}') value.push_back('}');
    }
    value.push_back('}');
  } else {
    value = password;
  }
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on chained operator+.
  std::string text("FILEDSN=");
  text.append(path).append(";PWD=").append(value).append(";");
  return text;
}

std::string NODBCConnectionString::Mask(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (!IsPwdKeyAt(text, i)) {
      out += text[i++];
      continue;
    }
    size_t end = i + 4;  // first character of the value
    if (end < text.size() && text[end] == '{') {
      // Braced value: ends at a '}' that is not doubled.
      size_t j = end + 1;
      while (j < text.size()) {
        if (text[j] == '}') {
          if (j + 1 < text.size() && text[j + 1] == '}') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      end = j + 1;  // past the closing brace (or past the end)
      if (end < text.size() && text[end] == ';') ++end;
    } else {
      const size_t semicolon = text.find(';', end);
      end = semicolon == std::string::npos ? text.size() : semicolon + 1;
    }
    out += "PWD=XXX;";
    i = end;
  }
  return out;
}
