#include "framework/odbc/NODBCConnectionString.h"

#include <fstream>

#include "framework/platform/ProcessInfo.h"

namespace {

bool NeedsBraces(const std::string& value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  return value.find_first_of(";{}") != std::string::npos;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string text) {
  for (char& c : text) c = Lower(c);
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "pwd" in any letter case at `at` (the caller checks for the '=').
bool IsPwdKeyAt(const std::string& text, size_t at) {
  static const char kKey[] = "pwd";
  if (at + 3 > text.size()) return false;
  for (size_t i = 0; i < 3; ++i) {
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
  // The driver manager's own reading of FILEDSN= cuts a braced value at its
  // first ';', so the file's settings are handed over inline instead; a file
  // that cannot be read (or names no driver) is left to the driver manager,
  // which reports it.
  std::string text = FileAttributes(path);
  if (text.empty()) text.append("FILEDSN=").append(path).append(";");
  text.append("PWD=").append(Braced(password)).append(";");
  return text;
}

std::string NODBCConnectionString::Braced(const std::string& value) {
  if (!NeedsBraces(value)) return value;
  std::string braced("{");
  for (char c : value) {
    braced.push_back(c);
    if (c == '}') braced.push_back('}');
  }
  braced.push_back('}');
  return braced;
}

std::string NODBCConnectionString::FileAttributes(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::string text;
  bool in_odbc = false;
  bool has_driver = false;
  for (std::string line; std::getline(file, line);) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      in_odbc = Lowered(trimmed) == "[odbc]";
      continue;
    }
    const size_t equals = trimmed.find('=');
    if (!in_odbc || equals == std::string::npos) continue;
    const std::string key = Trim(trimmed.substr(0, equals));
    // A password kept in the file would be overridden by ours anyway.
    const std::string lowered = Lowered(key);
    if (key.empty() || lowered == "pwd" || lowered == "password") continue;
    if (lowered == "driver") has_driver = true;
    text.append(key).append("=").append(Braced(Trim(trimmed.substr(equals + 1)))).append(";");
  }
  return has_driver ? text : std::string();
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
    size_t end = i + 3;  // past "pwd"; blanks may stand around '=' and before a brace
    while (end < text.size() && IsBlank(text[end])) ++end;
    if (end >= text.size() || text[end] != '=') {
      out += text[i++];
      continue;
    }
    ++end;
    while (end < text.size() && IsBlank(text[end])) ++end;
    if (end < text.size() && text[end] == '{') {
      // Braced value: ends at a '}' that is not doubled.
      ++end;
      while (end < text.size()) {
        if (text[end] == '}') {
          if (end + 1 < text.size() && text[end + 1] == '}') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
    }
    // Whatever follows, up to and including the next ';', belongs to the value.
    while (end < text.size() && text[end] != ';') ++end;
    if (end < text.size()) ++end;
    out += "PWD=XXX;";
    i = end;
  }
  return out;
}
