// The maps from which a selected character is sent to its restart map
// (character.RestrictedMapNameList.txt). Loaded on the main thread during
// start-up, read-only afterwards (process-manager thread, no lock); a reload
// (SIGHUP) replaces it whole on that thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CRestrictedMapList {
 public:
  static constexpr size_t kMaxLineChars = 127;
  static constexpr size_t kMaxNameChars = 24;
  static constexpr size_t kComparedChars = 16;

  CRestrictedMapList() = default;
  CRestrictedMapList(const CRestrictedMapList&) = delete;
  CRestrictedMapList& operator=(const CRestrictedMapList&) = delete;
  // A reload (SIGHUP) replaces the process's list whole, on its reader's thread.
  CRestrictedMapList& operator=(CRestrictedMapList&&) = default;

  // Appends the names of the file: per line the first word, cut to 24
  // characters; lines starting with "//" add nothing and "//" later on a line
  // starts a comment. Returns the number of names, or -1 when the file cannot
  // be opened.
  int32_t LoadRestrictedMaps(const std::string& path);
  int32_t LoadRestrictedMapsFromText(std::string_view text);

  // True when the first 16 characters of the name equal those of a listed name,
  // ignoring case (shorter names compare up to their end).
  bool IsRestrictedMap(std::string_view map_name) const;

  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// The list of the process (created with it, filled by start-up).
CRestrictedMapList& InstanceCRestrictedMapList();
