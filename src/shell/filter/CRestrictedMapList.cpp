/*
 * Collects map names from a text file and tests whether a given name matches one of them. Loading
 * takes the first word of each piece and appends it, so loading twice adds to the list rather than
 * replacing it. IsRestrictedMap then scans the list in order and stops at the first match.
 */
#include "shell/filter/CRestrictedMapList.h"

#include <cctype>

#include "shell/config/TextFileReader.h"

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// strnicmp over at most `n` characters of two names seen as C strings.
bool EqualIgnoringCase(std::string_view a, std::string_view b, size_t n) {
  a = TextFileReader::UpToZero(a).substr(0, std::min(n, a.size()));
  b = TextFileReader::UpToZero(b).substr(0, std::min(n, b.size()));
  // Lengths are compared after the cut: "map1" and "map10" differ, but two names that part only at
  // the 17th character are equal with n = 16.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

CRestrictedMapList& InstanceCRestrictedMapList() {
  static CRestrictedMapList list;
  return list;
}

int32_t CRestrictedMapList::LoadRestrictedMaps(const std::string& path) {
  std::string text;
  if (!TextFileReader::ReadAll(path, text)) return -1;
  return LoadRestrictedMapsFromText(text);
}

int32_t CRestrictedMapList::LoadRestrictedMapsFromText(std::string_view text) {
  // A line over 127 characters arrives as several pieces, each treated as a line of its own.
  for (std::string_view piece : TextFileReader::SplitPieces(text, kMaxLineChars)) {
    std::string_view line = TextFileReader::UpToZero(piece);
    const size_t comment = line.find("//");
    if (comment == 0) continue;
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (end == start) continue;
    names_.emplace_back(line.substr(start, std::min(end - start, kMaxNameChars)));
  }
  return static_cast<int32_t>(names_.size());
}

bool CRestrictedMapList::IsRestrictedMap(std::string_view map_name) const {
  for (const std::string& name : names_) {
    if (EqualIgnoringCase(map_name, name, kComparedChars)) return true;
  }
  return false;
}
