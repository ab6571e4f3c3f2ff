#include "shell/config/CStartMapMgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/platform/ScriptedRandom.h"
#include "shell/BoxRecorder.h"
#include "shell/ShellFiles.h"
#include "support/TempDir.h"

namespace {

class CStartMapMgrTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CStartMapMgr::DestroyInstance();
  }

  TempDir dir_;
  BoxRecorder boxes_;
};

TEST_F(CStartMapMgrTest, ScriptFillsTheTableOfKnownJobs) {
  WriteFile(dir_.File("startmap.lua"), R"(
    assert(select(2, SetStartmap('NOVICE', 10, 20, 'new_1-1', 30, 40, 'new_1-2')) == 'good')
    SetStartmap('NOVICE', 11, 21, 'new_2-1', 31, 41, 'abcdefghijklmnopqrst')
    SetStartmap('DO_SUMMONER', 5.9, -5.9, 'lasa_fild01', 1, 2, 'lasagna')
    local ok, text = SetStartmap('novice', 1, 1, 'x', 1, 1, 'x')   -- names are case-sensitive
    assert(ok and text == 'good')
    ok, text = SetStartmap(5, 1, 1, 'x', 1, 1, 'x')                 -- 5 passes the string test
    assert(ok and text == 'good')
    function main() return true, 'good' end
  )");
  ASSERT_TRUE(CStartMapMgr::CreateInstanceIn(dir_.path()));
  const CStartMapMgr& maps = *InstanceCStartMapMgr();
  EXPECT_EQ(maps.CountForTest(CStartMapMgr::kJobNovice), 2u);
  EXPECT_EQ(maps.CountForTest(5), 0u);
  EXPECT_FALSE(maps.GetStartMap(5).has_value());

  const std::optional<StartMapEntry> summoner = maps.GetStartMap(CStartMapMgr::kJobDoSummoner);
  ASSERT_TRUE(summoner.has_value());
  EXPECT_EQ(summoner->start_x, 5);
  EXPECT_EQ(summoner->start_y, -5);
  EXPECT_STREQ(summoner->start_map, "lasa_fild01");
  EXPECT_STREQ(summoner->restart_map, "lasagna");

  // The draw picks the second NOVICE entry, whose restart map was cut to 15 characters.
  uint32_t draw = 1;
  const platform::ScopedRandomSource random([&] { return draw; });
  const std::optional<StartMapEntry> second = maps.GetStartMap(CStartMapMgr::kJobNovice);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->start_x, 11);
  EXPECT_STREQ(second->restart_map, "abcdefghijklmno");
  draw = 0;
  EXPECT_EQ(maps.GetStartMap(CStartMapMgr::kJobNovice)->start_x, 10);
}

// Each case spoils one argument, and the answer must name its position. The explicit bounds 1 and
// 7 in unpack matter for the third case: its nil could otherwise end the list early and shorten
// the call.
TEST_F(CStartMapMgrTest, WrongArgumentsAnswerFalseAndTheirText) {
  WriteFile(dir_.File("startmap.lua"), R"(
    local cases = {
      {{{}, 1, 1, 'm', 1, 1, 'm'}, 'argument 1st is must string'},
      {{'NOVICE', 'x', 1, 'm', 1, 1, 'm'}, 'argument 2nd is must number'},
      {{'NOVICE', 1, nil, 'm', 1, 1, 'm'}, 'argument 3rd is must number'},
      {{'NOVICE', 1, 1, true, 1, 1, 'm'}, 'argument 4st is must string'},
      {{'NOVICE', 1, 1, 'm', {}, 1, 'm'}, 'argument 5th is must number'},
      {{'NOVICE', 1, 1, 'm', 1, 'y', 'm'}, 'argument 6th is must number'},
      {{'NOVICE', 1, 1, 'm', 1, 1, false}, 'argument 7th is must string'},
    }
    function main()
      for i, c in ipairs(cases) do
        local ok, text = SetStartmap(unpack(c[1], 1, 7))
        if ok ~= false or text ~= c[2] then return false, 'case ' .. i .. ': ' .. tostring(text) end
      end
      -- Too few arguments: the first of the last seven is missing.
      local ok, text = SetStartmap('NOVICE', 1, 1)
      if ok ~= false or text ~= 'argument 1st is must string' then return false, 'short call' end
      return true, 'good'
    end
  )");
  ASSERT_TRUE(CStartMapMgr::CreateInstanceIn(dir_.path()))
      << (boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text);
  // Refused calls leave no partial entry behind.
  EXPECT_EQ(InstanceCStartMapMgr()->CountForTest(CStartMapMgr::kJobNovice), 0u);
}

TEST_F(CStartMapMgrTest, FailedScriptFailsCreation) {
  EXPECT_FALSE(CStartMapMgr::CreateInstanceIn(dir_.path()));  // no startmap.lua
  EXPECT_EQ(CStartMapMgr::GetInstance(), nullptr);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "CStartMap");
}

TEST(CStartMapMgrDrawTest, UniformIndexRejectsTheBiasedTail) {
  // With 3 entries, 2^31 draws leave a remainder of 2: the two highest draws
  // would favour indexes 0 and 1 and are drawn again.
  std::vector<uint32_t> draws = {0x7FFFFFFFu, 0x7FFFFFFEu, 0x7FFFFFFDu};
  size_t used = 0;
  const platform::ScopedRandomSource random([&] { return draws[used++]; });
  EXPECT_EQ(CStartMapMgr::UniformIndex(3), 0x7FFFFFFDu % 3);
  EXPECT_EQ(used, 3u);
}

TEST(CStartMapMgrDrawTest, TwoEntriesAreEquallyLikely) {
  // Over a full cycle of draws 0..2^k-1 both indexes come up equally often.
  uint32_t next = 0;
  const platform::ScopedRandomSource random([&] { return next++; });
  size_t counts[2] = {0, 0};
  for (int i = 0; i < 1000; ++i) ++counts[CStartMapMgr::UniformIndex(2)];
  EXPECT_EQ(counts[0], 500u);
  EXPECT_EQ(counts[1], 500u);
}

}  // namespace
