// A client session's close deadline: once a close is scheduled, nothing that
// follows (a later close, a login or answer deadline, clearing) postpones it;
// only an earlier close replaces it.
#include "Server/UserServer/CUserSessionObject.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/NMessageMgr.h"

namespace {

using Link = CUserSessionLink;

struct Deadline {
  uint32_t tick;
  int32_t kind;
};

TEST(CUserSessionObjectTest, AScheduledCloseIsNeverPostponed) {
  struct Case {
    const char* what;
    std::vector<Deadline> set;  // in order
    Deadline expected;
  };
  const Case cases[] = {
      {"a later close keeps the first", {{5000, Link::kDelayedClose}, {9000, Link::kDelayedClose}},
       {5000, Link::kDelayedClose}},
      {"an earlier close replaces it", {{5000, Link::kDelayedClose}, {2000, Link::kDelayedClose}},
       {2000, Link::kDelayedClose}},
      {"an answer deadline does not replace it",
       {{5000, Link::kDelayedClose}, {10000, Link::kAnswerDeadline}}, {5000, Link::kDelayedClose}},
      {"clearing does not cancel it", {{5000, Link::kDelayedClose}, {0, Link::kDelayedClose}},
       {5000, Link::kDelayedClose}},
      {"a login deadline gives way to a close",
       {{10000, Link::kLoginDeadline}, {20000, Link::kDelayedClose}}, {20000, Link::kDelayedClose}},
      {"an answer deadline is cleared", {{10000, Link::kAnswerDeadline}, {0, Link::kDelayedClose}},
       {0, Link::kDelayedClose}},
      {"the tick wraps between the two closes",
       {{0xFFFFFF00u, Link::kDelayedClose}, {0x100u, Link::kDelayedClose}},
       {0xFFFFFF00u, Link::kDelayedClose}},
  };
  NSingletonSlot<NMessageMgr> messages;  // a session registers its object id
  ASSERT_TRUE(messages.Make());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUserSessionObject session;
    for (const Deadline& d : c.set) session.SetDeadline(d.tick, d.kind);
    EXPECT_EQ(session.GetDeadline(), c.expected.tick);
    EXPECT_EQ(session.GetDeadlineKind(), c.expected.kind);
  }
}

}  // namespace
