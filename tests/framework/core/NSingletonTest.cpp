#include "framework/core/NSingleton.h"

#include <gtest/gtest.h>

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

}  // namespace
