// Which live sessions of one listening server need a step in a pass: those
// woken since the last pass (a packet arrived, a message or a disconnect
// request came, a deadline was set), those whose due time has come, and those
// that asked for the very next pass. So a pass costs what its work costs,
// however many idle sessions are connected. Owned by its CServer. Wake runs
// on any thread (network workers, the process-manager thread); everything
// else on the process-manager thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class CSessionObject;

// A session's place in its server's schedule; a member of every session.
// Process-manager thread only, except `woken`.
struct SessionScheduleSlot {
  // Set by the first Wake since the session was last collected.
  std::atomic<bool> woken{false};
  bool live = false;           // between the server's Add and Remove
  uint64_t collected_pass = 0; // the pass that last collected it (each pass once)
  bool due_set = false;        // one valid due-time entry is in the heap
  int64_t due_at = 0;          // its time, on the schedule's 64-bit time line
  uint32_t due_serial = 0;     // entries with another serial are stale
};

class CSessionSchedule {
 public:
  // Any thread: the session has (or may have) work for the next pass.
  void Wake(CSessionObject& session);

  // A session starts: it takes its first step in this pass.
  void Add(CSessionObject& session);
  // A session finished: later wakes and due entries of it are ignored.
  void Remove(CSessionObject& session);

  // The sessions to step in the pass at `now`, each once, in object-id order
  // (the order every pass has always walked them in).
  void Collect(uint32_t now, std::vector<CSessionObject*>* out);
  // After a step at `now`: records when the session next needs one.
  void Reschedule(CSessionObject& session, uint32_t now);

  size_t GetHeapSizeForTest() const { return heap_.size(); }

 private:
  struct Due {
    int64_t at;
    uint32_t serial;
    CSessionObject* session;
  };
  struct Later {
    bool operator()(const Due& a, const Due& b) const { return a.at > b.at; }
  };

  // Position of `now` on a 64-bit time line that does not wrap with the tick.
  int64_t Extend(uint32_t now);
  void Take(CSessionObject* session, std::vector<CSessionObject*>* out);
  void Schedule(CSessionObject& session, int64_t at);
  void Unschedule(SessionScheduleSlot& slot);
  // Drops stale entries once they outnumber the valid ones by far.
  void Compact();

  platform::CriticalSection wake_lock_;
  std::vector<CSessionObject*> woken_ GUARDED_BY(wake_lock_);
  std::vector<CSessionObject*> woken_taken_;  // swapped with woken_, reused
  std::vector<CSessionObject*> next_pass_;
  std::vector<CSessionObject*> next_pass_taken_;
  std::vector<Due> heap_;  // min-heap on `at`
  size_t valid_due_ = 0;
  uint64_t pass_ = 0;
  bool have_tick_ = false;
  uint32_t last_tick_ = 0;
  int64_t extended_now_ = 0;
};
