#include "process/CPasswordCheck.h"

#include <deque>
#include <unordered_set>
#include <utility>

#include "framework/core/CAsyncWorkMgr.h"

namespace {

struct Check {
  uint32_t aid;
  std::function<void()> run;
  std::function<void()> complete;
};

// Process-manager thread only.
struct Checks {
  std::unordered_set<uint32_t> busy;
  std::deque<Check> waiting;
  int running = 0;
  // Each check its own serialization key: they may run side by side, and a
  // key of their own keeps them apart from other kinds of work.
  int64_t next_key = int64_t{1} << 40;
};

Checks& State() {
  static Checks checks;
  return checks;
}

void Finish(uint32_t aid, const std::function<void()>& complete) {
  State().busy.erase(aid);
  complete();
}

void Pump() {
  Checks& checks = State();
  // The one place that asks whether the manager exists: a handler test that
  // plays every thread on one runs without it.
  CAsyncWorkMgr* works = CAsyncWorkMgr::GetInstance();
  while (checks.running < CPasswordCheck::kMaxRunning && !checks.waiting.empty()) {
    Check check = std::move(checks.waiting.front());
    checks.waiting.pop_front();
    ++checks.running;
    std::function<void()> complete = [aid = check.aid, done = std::move(check.complete)] {
      --State().running;
      Finish(aid, done);
      Pump();
    };
    if (works == nullptr || !works->RequestCall(checks.next_key++, check.run, complete)) {
      // No manager (a test on one thread) or no work to be had: the check
      // runs here rather than not at all.
      check.run();
      complete();
    }
  }
}

}  // namespace

void CPasswordCheck::Start(uint32_t aid, std::function<void()> run,
                           std::function<void()> complete) {
  State().busy.insert(aid);
  State().waiting.push_back(Check{aid, std::move(run), std::move(complete)});
  Pump();
}

bool CPasswordCheck::IsBusy(uint32_t aid) { return State().busy.count(aid) != 0; }

size_t CPasswordCheck::GetWaitingCountForTest() { return State().waiting.size(); }

int CPasswordCheck::GetRunningCountForTest() { return State().running; }
