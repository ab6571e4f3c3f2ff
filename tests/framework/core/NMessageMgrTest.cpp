/*
 * Checks that messages sent to an object id reach the object registered under it, and that a taken
 * id cannot be claimed or released by another object. Send pushes into the receiver's own queue,
 * and the tests drain that queue to see what arrived. Receivers call the manager when built and
 * when destroyed, so it must exist before the first and outlast the last; the fixture creates and
 * destroys it around each test.
 */
#include "framework/core/NMessageMgr.h"

#include <vector>

#include <gtest/gtest.h>

#include "framework/core/NMessageQueue.h"
#include "framework/core/NObject.h"

namespace {

// An addressable object as the server builds them: registers under its id in
// its constructor, unregisters in its destructor.
class Receiver : public NObject, public NInter {
 public:
  Receiver() { InstanceNMessageMgr()->Register(GetObjectID(), this); }
  ~Receiver() override { InstanceNMessageMgr()->Unregister(GetObjectID(), this); }
  void PushMessage(int32_t message, intptr_t param1, intptr_t param2) override {
    queue_.Push(message, param1, param2);
  }
  // Pops until the queue is empty, so a second call returns only what arrived since.
  std::vector<NMessage> Drain() {
    std::vector<NMessage> out;
    NMessage message;
    while (queue_.Pop(&message)) out.push_back(message);
    return out;
  }

 private:
  NMessageQueue queue_;
};

class NMessageMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(NMessageMgr::CreateInstance()); }
  void TearDown() override { NMessageMgr::DestroyInstance(); }
};

TEST_F(NMessageMgrTest, SendDeliversToTheRegisteredObjectOnly) {
  Receiver a;
  Receiver b;
  EXPECT_TRUE(InstanceNMessageMgr()->Send(a.GetObjectID(), 0x00640001, 5, 6));
  const auto got = a.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 0x00640001);
  EXPECT_EQ(got[0].param1, 5);
  EXPECT_EQ(got[0].param2, 6);
  EXPECT_TRUE(b.Drain().empty());
}

TEST_F(NMessageMgrTest, SendToAnUnregisteredIdIsDropped) {
  int32_t gone_id = 0;
  {
    Receiver gone;
    gone_id = gone.GetObjectID();
  }
  // Shows that a message with no addressee is dropped rather than given to another registered
  // object.
  Receiver bystander;
  EXPECT_FALSE(InstanceNMessageMgr()->Send(gone_id, 1, 0, 0));
  EXPECT_FALSE(InstanceNMessageMgr()->Send(-5, 1, 0, 0));
  EXPECT_TRUE(bystander.Drain().empty());
}

TEST_F(NMessageMgrTest, DuplicateRegisterAndForeignUnregisterLeaveTheEntry) {
  Receiver owner;
  Receiver intruder;
  EXPECT_FALSE(InstanceNMessageMgr()->Register(owner.GetObjectID(), &intruder));
  // Unregister needs the object to match as well as the id, so this call leaves the owner's entry
  // in place.
  InstanceNMessageMgr()->Unregister(owner.GetObjectID(), &intruder);
  EXPECT_TRUE(InstanceNMessageMgr()->Send(owner.GetObjectID(), 7, 0, 0));
  EXPECT_EQ(owner.Drain().size(), 1u);
  EXPECT_TRUE(intruder.Drain().empty());
}

TEST_F(NMessageMgrTest, SecondCreateIsRefusedAndKeepsTheRegistrations) {
  Receiver receiver;
  NMessageMgr* first = InstanceNMessageMgr();
  EXPECT_FALSE(NMessageMgr::CreateInstance());
  EXPECT_EQ(InstanceNMessageMgr(), first);
  EXPECT_TRUE(InstanceNMessageMgr()->Send(receiver.GetObjectID(), 1, 0, 0));
}

}  // namespace
