#include "framework/core/NSingleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A manager whose constructor can fail, as the server's managers do.
class FakeManager : public NSingleton<FakeManager> {
 public:
  static bool CreateInstance(bool construct_ok) { return CreateInstanceWith(construct_ok); }
  bool IsOk() const { return ok_; }
  ~FakeManager() { ++destroyed; }
  static inline int destroyed = 0;

 private:
  friend class NSingleton<FakeManager>;
  explicit FakeManager(bool ok) : ok_(ok) {}
  bool ok_;
};

inline FakeManager* InstanceFakeManager() { return FakeManager::GetInstance(); }

TEST(NSingletonTest, CreateRefusesAFailedConstructionAndASecondInstance) {
  FakeManager::destroyed = 0;
  EXPECT_FALSE(FakeManager::CreateInstance(false));
  EXPECT_EQ(InstanceFakeManager(), nullptr);
  EXPECT_EQ(FakeManager::destroyed, 1);  // the failed object was deleted

  ASSERT_TRUE(FakeManager::CreateInstance(true));
  FakeManager* first = InstanceFakeManager();
  EXPECT_FALSE(FakeManager::CreateInstance(true));
  EXPECT_EQ(InstanceFakeManager(), first);

  FakeManager::DestroyInstance();
  EXPECT_EQ(InstanceFakeManager(), nullptr);
  EXPECT_EQ(FakeManager::destroyed, 2);  // the refused second one was never built
  FakeManager::DestroyInstance();
  EXPECT_EQ(FakeManager::destroyed, 2);
}

// Two components whose ends are recorded, for the slots' order.
std::vector<std::string> g_ended;
template <int N>
class Part : public NSingleton<Part<N>> {
 public:
  static bool CreateInstance(bool ok) { return NSingleton<Part<N>>::CreateInstanceWith(ok); }
  bool IsOk() const { return ok_; }
  ~Part() {
    if (ok_) g_ended.push_back("part" + std::to_string(N));
  }

 private:
  friend class NSingleton<Part<N>>;
  explicit Part(bool ok) : ok_(ok) {}
  bool ok_;
};

struct Owner {
  NSingletonSlot<Part<1>> first;
  NSingletonSlot<Part<2>> second;
};

// The owner's members end in reverse order of their declaration, whatever the
// order they were made in; a refused make leaves the instance someone else
// holds alone.
TEST(NSingletonTest, SlotsEndInReverseDeclarationOrderAndOwnOnlyWhatTheyMade) {
  g_ended.clear();
  {
    Owner owner;
    ASSERT_TRUE(owner.second.Make(true));
    ASSERT_TRUE(owner.first.Make(true));
    EXPECT_FALSE(owner.first.Make(true));  // one instance per slot
  }
  EXPECT_EQ(g_ended, (std::vector<std::string>{"part2", "part1"}));
  EXPECT_EQ(Part<1>::GetInstance(), nullptr);
  EXPECT_EQ(Part<2>::GetInstance(), nullptr);

  g_ended.clear();
  ASSERT_TRUE(Part<1>::CreateInstance(true));
  {
    NSingletonSlot<Part<1>> late;
    EXPECT_FALSE(late.Make(true));
    EXPECT_FALSE(late.made());
    NSingletonSlot<Part<2>> failed;
    EXPECT_FALSE(failed.Make(false));
  }
  EXPECT_NE(Part<1>::GetInstance(), nullptr) << "a slot destroyed an instance it did not make";
  EXPECT_TRUE(g_ended.empty());
  Part<1>::DestroyInstance();
}

inline Part<3>* InstancePart3() { return Part<3>::Guaranteed("Part3"); }

TEST(NSingletonDeathTest, AGuaranteedComponentThatDoesNotExistStopsTheProcessNamingIt) {
  EXPECT_DEATH(InstancePart3(), "Part3 was used while it does not exist");
  ASSERT_TRUE(Part<3>::CreateInstance(true));
  EXPECT_EQ(InstancePart3(), Part<3>::GetInstance());
  Part<3>::DestroyInstance();
}

}  // namespace
