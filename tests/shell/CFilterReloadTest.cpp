// The filter reload: a good file replaces the one in use (the name filter and
// map list only when the reader's task runs), a damaged or missing one leaves
// the one in use as it was and the report says why.
#include "shell/CFilterReload.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/filter/CForbiddenNameFilter.h"
#include "shell/filter/CPermissionIpList.h"
#include "shell/filter/CRestrictedMapList.h"
#include "support/TempDir.h"

namespace {

// 256 classes: every byte kept but those listed as forbidden ('2').
std::string Classes(const std::vector<unsigned char>& forbidden) {
  std::string text;
  for (int byte = 0; byte < 256; ++byte) {
    bool is_forbidden = false;
    for (unsigned char f : forbidden) is_forbidden = is_forbidden || f == byte;
    text += is_forbidden ? "2," : "0,";
    if (byte % 16 == 15) text += "\n";
  }
  return text;
}

class CFilterReloadTest : public ::testing::Test {
 protected:
  // The process's filters in a known state: "old" forbidden, '#' forbidden,
  // map "oldmap" restricted, 10.0.0.1 permitted.
  void SetUp() override {
    CForbiddenNameFilter start;
    start.LoadForbiddenWordsFromText("old\n");
    ASSERT_TRUE(start.LoadCharacterClassesFromText(Classes({'#'})));
    InstanceCForbiddenNameFilter().TakeWordsFrom(start);
    InstanceCForbiddenNameFilter().TakeClassesFrom(start);
    InstanceCRestrictedMapList() = CRestrictedMapList();
    InstanceCRestrictedMapList().LoadRestrictedMapsFromText("oldmap\n");
    InstanceCPermissionIpList().LoadFromText("10.0.0.1\n");
  }

  void Write(const char* name, const std::string& text) {
    std::ofstream(dir_.File(name), std::ios::trunc) << text;
  }

  // Reloads, holding the reader's tasks until RunTasks.
  std::vector<std::string> Reload() {
    return CFilterReload::Reload(dir_.path(), [this](std::function<void()> task) {
      tasks_.push_back(std::move(task));
    });
  }
  void RunTasks() {
    for (const auto& task : tasks_) task();
    tasks_.clear();
  }

  static bool Forbidden(const char* name) { return InstanceCForbiddenNameFilter().IsForbidden(name); }
  static bool Restricted(const char* map) { return InstanceCRestrictedMapList().IsRestrictedMap(map); }
  static bool Permitted(const char* address) {
    return InstanceCPermissionIpList().Get(address).has_value();
  }

  TempDir dir_;
  std::vector<std::function<void()>> tasks_;
};

TEST_F(CFilterReloadTest, GoodFilesReplaceTheOnesInUseOnTheReadersThread) {
  Write("character.preventName.txt", "new // a comment\nother\n");
  Write("character.preventAscii.txt", Classes({'!'}));
  Write("character.RestrictedMapNameList.txt", "newmap\n// none\nsecondmap\n");
  Write("character.PermissionIpList.txt", "10.0.0.2\n10.0.0.3\n");
  const std::vector<std::string> report = Reload();
  EXPECT_EQ(report, (std::vector<std::string>{
                        "character.preventName.txt: 2 words, replaced",
                        "character.preventAscii.txt: 256 classes, replaced",
                        "character.RestrictedMapNameList.txt: 2 maps, replaced",
                        "character.PermissionIpList.txt: 2 addresses, replaced"}));
  // Until the reader's task runs, the reader sees the old filter and maps.
  EXPECT_TRUE(Forbidden("bold"));
  EXPECT_TRUE(Restricted("oldmap"));
  // The permission list, under its own lock, changed at once.
  EXPECT_FALSE(Permitted("10.0.0.1"));
  EXPECT_TRUE(Permitted("10.0.0.3"));

  RunTasks();
  EXPECT_FALSE(Forbidden("bold"));
  EXPECT_TRUE(Forbidden("renewed"));
  EXPECT_FALSE(Forbidden("a#b"));
  EXPECT_TRUE(Forbidden("a!b"));
  EXPECT_FALSE(Restricted("oldmap"));
  EXPECT_TRUE(Restricted("secondmap"));
}

TEST_F(CFilterReloadTest, ADamagedOrMissingFileLeavesTheOneInUse) {
  // Only the word file is good: the classes stay, the words change.
  Write("character.preventName.txt", "new\n");
  Write("character.preventAscii.txt", "0,0,0\n");
  const std::vector<std::string> report = Reload();
  EXPECT_EQ(report,
            (std::vector<std::string>{
                "character.preventName.txt: 1 words, replaced",
                "character.preventAscii.txt: is not 256 classes each starting with 0, 1 or 2; "
                "the one in use stays",
                "character.RestrictedMapNameList.txt: cannot be read; the one in use stays",
                "character.PermissionIpList.txt: cannot be read; the one in use stays"}));
  RunTasks();
  EXPECT_TRUE(Forbidden("renewed"));
  EXPECT_FALSE(Forbidden("bold"));
  EXPECT_TRUE(Forbidden("a#b"));  // the old classes
  EXPECT_TRUE(Restricted("oldmap"));
  EXPECT_TRUE(Permitted("10.0.0.1"));

  // A class word that starts with another digit, and no word file at all.
  std::filesystem::remove(dir_.File("character.preventName.txt"));
  std::string bad = Classes({});
  bad[0] = '7';
  Write("character.preventAscii.txt", bad);
  const std::vector<std::string> second = Reload();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0], "character.preventName.txt: cannot be read; the one in use stays");
  EXPECT_EQ(second[1],
            "character.preventAscii.txt: is not 256 classes each starting with 0, 1 or 2; the one "
            "in use stays");
  EXPECT_TRUE(tasks_.empty());
  EXPECT_TRUE(Forbidden("renewed"));
  EXPECT_TRUE(Forbidden("a#b"));
}

}  // namespace
