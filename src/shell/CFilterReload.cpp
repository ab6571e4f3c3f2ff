/*
 * Reads the filter files into scratch objects first and touches the live filters afterwards, so a
 * file that fails its check leaves its live counterpart alone. The ReadFilters constructor does
 * the reading and judging for both entry points. Reload then hands good name-filter and map data
 * to the reader's thread and loads the permission list itself, while FindProblems only lists the
 * bad results. The files are judged independently, so one failure does not hold back the others.
 */
#include "shell/CFilterReload.h"

#include <memory>
#include <optional>

#include "shell/config/TextFileReader.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/filter/CRestrictedMapList.h"

namespace {

constexpr const char* kForbiddenWordsFile = "character.preventName.txt";
constexpr const char* kCharacterClassesFile = "character.preventAscii.txt";
constexpr const char* kRestrictedMapsFile = "character.RestrictedMapNameList.txt";

// The four files as read and checked, before anything is replaced.
struct ReadFilters {
  struct Result {
    const char* file;
    bool good;
    std::string what;  // what was read, or what is wrong
  };

  explicit ReadFilters(const std::string& directory) {
    const auto path = [&directory](const char* name) {
      return directory.empty() ? std::string(name) : directory + "/" + name;
    };
    std::string text;
    words = TextFileReader::ReadAll(path(kForbiddenWordsFile), text);
    // Words and classes share one scratch filter but have separate flags, so a bad classes file
    // does not stop good words from being taken over.
    if (words) filter->LoadForbiddenWordsFromText(text);
    results.push_back({kForbiddenWordsFile, words,
                       words ? std::to_string(filter->words().size()) + " words" : kUnreadable});

    const bool classes_read = TextFileReader::ReadAll(path(kCharacterClassesFile), text);
    classes = classes_read && filter->LoadCharacterClassesFromText(text);
    results.push_back({kCharacterClassesFile, classes,
                       classes        ? "256 classes"
                       : classes_read ? "is not 256 classes each starting with 0, 1 or 2"
                                      : kUnreadable});

    maps_read = TextFileReader::ReadAll(path(kRestrictedMapsFile), text);
    // Being readable is enough here: a count of 0 is still reported as good and replaces the live
    // list.
    const int32_t map_count = maps_read ? maps->LoadRestrictedMapsFromText(text) : 0;
    results.push_back({kRestrictedMapsFile, maps_read,
                       maps_read ? std::to_string(map_count) + " maps" : kUnreadable});

    if (TextFileReader::ReadAll(path(CPermissionIpList::kFileName), text)) permission_text = text;
    // This parse only supplies the count for the report; Reload has the live list parse the kept
    // text itself.
    CInfoScript permission;
    if (permission_text) permission.LoadFromText(*permission_text);
    results.push_back({CPermissionIpList::kFileName, permission_text.has_value(),
                       permission_text ? std::to_string(permission.size()) + " addresses"
                                       : kUnreadable});
  }

  static constexpr const char* kUnreadable = "cannot be read";
  // Shared with the reader's tasks; the main thread no longer touches them once handed over.
  std::shared_ptr<CForbiddenNameFilter> filter = std::make_shared<CForbiddenNameFilter>();
  std::shared_ptr<CRestrictedMapList> maps = std::make_shared<CRestrictedMapList>();
  bool words = false;
  bool classes = false;
  bool maps_read = false;
  std::optional<std::string> permission_text;
  std::vector<Result> results;
};

}  // namespace

std::vector<std::string> CFilterReload::Reload(const std::string& directory,
                                               const RunOnReader& run_on_reader) {
  const ReadFilters read(directory);
  if (read.words || read.classes) {
    // The task may run after Reload has returned and `read` is gone, so it captures the shared
    // pointer and the flags by value.
    run_on_reader([filter = read.filter, words = read.words, classes = read.classes] {
      CForbiddenNameFilter& live = InstanceCForbiddenNameFilter();
      if (words) live.TakeWordsFrom(*filter);
      if (classes) live.TakeClassesFrom(*filter);
    });
  }
  if (read.maps_read) {
    // The move empties the scratch list, so this task is good for one run only.
    run_on_reader([maps = read.maps] { InstanceCRestrictedMapList() = std::move(*maps); });
  }
  if (read.permission_text) InstanceCPermissionIpList().LoadFromText(*read.permission_text);

  std::vector<std::string> report;
  for (const ReadFilters::Result& result : read.results) {
    // For example "character.preventName.txt: cannot be read; the one in use stays". The line
    // follows from the read result, not from the task having run.
    report.push_back(std::string(result.file) + ": " + result.what +
                     (result.good ? ", replaced" : "; the one in use stays"));
  }
  return report;
}

std::vector<std::string> CFilterReload::FindProblems(const std::string& directory) {
  std::vector<std::string> problems;
  for (const ReadFilters::Result& result : ReadFilters(directory).results) {
    if (!result.good) problems.push_back(std::string(result.file) + ": " + result.what);
  }
  return problems;
}
