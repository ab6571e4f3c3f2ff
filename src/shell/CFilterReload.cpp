#include "shell/CFilterReload.h"

#include <memory>

#include "shell/config/TextFileReader.h"
#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/filter/CRestrictedMapList.h"

namespace {

constexpr const char* kForbiddenWordsFile = "character.preventName.txt";
constexpr const char* kCharacterClassesFile = "character.preventAscii.txt";
constexpr const char* kRestrictedMapsFile = "character.RestrictedMapNameList.txt";

}  // namespace

std::vector<std::string> CFilterReload::Reload(const std::string& directory,
                                               const RunOnReader& run_on_reader) {
  const auto path = [&directory](const char* name) {
    return directory.empty() ? std::string(name) : directory + "/" + name;
  };
  const auto kept = [](const char* name, const std::string& why) {
    return std::string(name) + ": " + why + "; the one in use stays";
  };
  std::vector<std::string> report;
  // Shared by the tasks below; the main thread no longer touches it once they are handed over.
  auto fresh_filter = std::make_shared<CForbiddenNameFilter>();
  bool words = false;
  bool classes = false;

  std::string text;
  if (!TextFileReader::ReadAll(path(kForbiddenWordsFile), text)) {
    report.push_back(kept(kForbiddenWordsFile, "cannot be read"));
  } else {
    fresh_filter->LoadForbiddenWordsFromText(text);
    words = true;
    report.push_back(std::string(kForbiddenWordsFile) + ": " +
                     std::to_string(fresh_filter->words().size()) + " words, replaced");
  }

  if (!TextFileReader::ReadAll(path(kCharacterClassesFile), text)) {
    report.push_back(kept(kCharacterClassesFile, "cannot be read"));
  } else if (!fresh_filter->LoadCharacterClassesFromText(text)) {
    report.push_back(
        kept(kCharacterClassesFile, "is not 256 classes each starting with 0, 1 or 2"));
  } else {
    classes = true;
    report.push_back(std::string(kCharacterClassesFile) + ": 256 classes, replaced");
  }
  if (words || classes) {
    run_on_reader([fresh_filter, words, classes] {
      CForbiddenNameFilter& live = InstanceCForbiddenNameFilter();
      if (words) live.TakeWordsFrom(*fresh_filter);
      if (classes) live.TakeClassesFrom(*fresh_filter);
    });
  }

  if (!TextFileReader::ReadAll(path(kRestrictedMapsFile), text)) {
    report.push_back(kept(kRestrictedMapsFile, "cannot be read"));
  } else {
    auto fresh_maps = std::make_shared<CRestrictedMapList>();
    const int32_t count = fresh_maps->LoadRestrictedMapsFromText(text);
    report.push_back(std::string(kRestrictedMapsFile) + ": " + std::to_string(count) +
                     " maps, replaced");
    run_on_reader([fresh_maps] { InstanceCRestrictedMapList() = std::move(*fresh_maps); });
  }

  if (!TextFileReader::ReadAll(path(CPermissionIpList::kFileName), text)) {
    report.push_back(kept(CPermissionIpList::kFileName, "cannot be read"));
  } else {
    CPermissionIpList& permission = InstanceCPermissionIpList();
    permission.LoadFromText(text);
    report.push_back(std::string(CPermissionIpList::kFileName) + ": " +
                     std::to_string(permission.size()) + " addresses, replaced");
  }
  return report;
}
