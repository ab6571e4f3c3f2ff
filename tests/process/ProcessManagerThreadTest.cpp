// The entries that only the process-manager thread may call stop the process
// when another thread calls them while that thread holds its role (checked
// builds). The test thread holds the role; one helper thread intrudes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "framework/core/OwnerThread.h"
#include "process/CAccountProcess.h"
#include "process/CAccountRegistry.h"
#include "process/CUserAuthenticate.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CUserVerify.h"
#include "process/CZoneSvrProcess.h"

namespace {

// One guarded call and the name its stop message must carry. The name is the class that holds the
// check, so CProcess::Attach is listed under CProcess though it is called through a zone handler.
struct Entry {
  const char* function;  // what the stop message names
  std::function<void()> call;
};

// Runs the call on a second thread while the calling thread holds the role, which is the condition
// under which an entry has to stop the process.
void CallFromAnotherThread(const std::function<void()>& call) {
  OwnerThread::Scope held(ProcessManagerThread());
  std::thread intruder(call);
  // Joined before the role is released at the end of the scope; a thread destroyed while still
  // joinable would end the process through std::terminate, without the expected message.
  intruder.join();
}

const uint8_t kPacket[2] = {0, 0};

}  // namespace

TEST(ProcessManagerThreadDeathTest, EveryEntryRefusesAnotherThread) {
  // Without the checks there would be no stop for EXPECT_DEATH to see, so the test ends here.
  if (!HSVR_OWNER_THREAD_CHECKS) GTEST_SKIP() << "the entry checks are compiled into checked builds only";
  // This style runs the test binary again for each death check, so the child reaches its entry
  // with freshly built objects.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CUserList users;
  CUserAuthenticate pending;
  CUserVerify keeps;
  CUserProcess user;
  CAccountProcess account;
  CZoneSvrProcess zone;
  CAccountRegistry registry;
  // The lambdas capture the objects above by reference, so those must outlive this table.
  const Entry entries[] = {
      {"CUserList::Put", [&] { users.Put(1, UserRecord{}); }},
      {"CUserList::Take", [&] { users.Take(1); }},
      {"CUserAuthenticate::Register", [&] { pending.Register(1, PendingLogin{}); }},
      {"CUserAuthenticate::Forget", [&] { pending.Forget(1, ClientRef()); }},
      {"CUserVerify::Set", [&] { keeps.Set(1, 1000); }},
      {"CUserVerify::Process", [&] { keeps.Process(); }},
      {"CUserProcess::ProcessPacket", [&] { user.ProcessPacket(1, kPacket, 0, 2); }},
      {"CUserProcess::OnDisconnect", [&] { user.OnDisconnect(__FILE__, __LINE__); }},
      {"CAccountProcess::ProcessPacket", [&] { account.ProcessPacket(1, kPacket, 0, 2); }},
      {"CZoneSvrProcess::ProcessPacket", [&] { zone.ProcessPacket(1, kPacket, 0, 2); }},
      {"CProcess::Attach", [&] { zone.Attach(1, 0); }},
      {"CAccountRegistry::Leave", [&] { registry.Leave(1, CAccountRegistry::LeaveReason::kZoneLeft); }},
      {"CAccountRegistry::Detach", [&] { registry.Detach(1, ClientRef()); }},
      {"CAccountRegistry::Admit", [&] { registry.Admit(UserRecord{}); }},
      {"CAccountRegistry::IsVerified", [&] { registry.IsVerified(1, 0); }},
      {"CProcess::GetConnectionKey", [&] { static_cast<void>(user.GetConnectionKey()); }},
      {"CProcess::GetPeerAddress", [&] { static_cast<void>(zone.GetPeerAddress()); }},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.function);
    // The name starts the pattern and ".*" accepts whatever stands between it and the sentence. A
    // failed expectation doesn't end the loop, so the remaining entries still run.
    EXPECT_DEATH(CallFromAnotherThread(entry.call),
                 std::string(entry.function) + ".* was called on a thread that is not the "
                                               "process-manager thread");
  }
}

TEST(ProcessManagerThreadTest, TheHolderItselfPasses) {
  // Taken before the tables exist, so it is released after they are destroyed.
  OwnerThread::Scope held(ProcessManagerThread());
  CUserList users;
  CUserAuthenticate pending;
  CUserVerify keeps;
  users.Put(7, UserRecord{});
  EXPECT_TRUE(users.Take(7).has_value());
  pending.Register(7, PendingLogin{});
  EXPECT_TRUE(pending.Contains(7));
  keeps.Set(7, 1000);
  EXPECT_TRUE(keeps.Get(7).has_value());
}
