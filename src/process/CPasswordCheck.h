// Password checks off the process-manager thread. A check's database call (a
// bcrypt comparison) takes milliseconds, so it runs on the general async work
// manager and its answer completes on the process-manager thread, as the
// other async works do. At most one check per account is in flight (the
// account's connection holds its next packets until the answer went out),
// and at most kMaxRunning run at once, so checks never take more than a few
// of the database pools' connections; the others wait here in arrival order.
// Without the manager (tests on one thread) a check runs and completes at
// once. Process-manager thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CPasswordCheck {
 public:
  static constexpr int kMaxRunning = 3;

  // Runs `run` on a work thread, then `complete` on the process-manager
  // thread; `aid` counts as busy from now until `complete` is called (it is
  // no longer busy while `complete` runs, so `complete` may start the
  // account's next check). `run`
  // must touch nothing of the process-manager thread's: it gets its inputs
  // by value and leaves its result where `complete` reads it.
  static void Start(uint32_t aid, std::function<void()> run, std::function<void()> complete);
  // Whether the account has a check waiting or running.
  static bool IsBusy(uint32_t aid);

  static size_t GetWaitingCountForTest();
  static int GetRunningCountForTest();
};
