// Per-owner timer list: tasks due at millisecond ticks run one per
// RunDueTask() call, earliest first, equal due times in the order added.
// Holds one shared reference to each task. Used only on the owner's thread
// (the process-manager thread); takes no lock.
//
// Due times compare across the 49.7-day wrap of the tick: the list is ordered
// on a 64-bit time line that the scheduler extends from the tick at each call,
// and a task counts as due when (int32_t)(now - due) >= 0. This holds while
// tasks are due less than 24 days away and the owner steps at least that often.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "framework/core/NSchedulerTask.h"
#include "framework/platform/Clock.h"

template <class T>
class NScheduler {
 public:
  using TaskPtr = std::shared_ptr<NSchedulerTask<T>>;

  NScheduler() = default;
  virtual ~NScheduler() = default;
  NScheduler(const NScheduler&) = delete;
  NScheduler& operator=(const NScheduler&) = delete;

  // Inserts after every task with the same due time. A null task is ignored.
  void AddTask(TaskPtr task) {
    if (!task) return;
    Insert(std::move(task), platform::timeGetTime());
  }

  // Runs the earliest task if it is due: a task that returns false goes back
  // in at its (new) due time, one that returns true is released. True when a
  // task ran.
  bool RunDueTask(T& owner) {
    if (tasks_.empty()) return false;
    const uint32_t now = platform::timeGetTime();
    auto first = tasks_.begin();
    if (static_cast<int32_t>(now - first->second->GetDueTime()) < 0) return false;
    TaskPtr task = std::move(first->second);
    tasks_.erase(first);
    if (!task->Run(owner)) Insert(std::move(task), platform::timeGetTime());
    return true;
  }

  // The due time of the earliest task; false when there is none.
  bool NextDueTime(uint32_t* due) const {
    if (tasks_.empty()) return false;
    *due = tasks_.begin()->second->GetDueTime();
    return true;
  }

  void Clear() { tasks_.clear(); }
  size_t GetTaskCount() const { return tasks_.size(); }

 private:
  void Insert(TaskPtr task, uint32_t now) {
    const int64_t key = Extend(now) + static_cast<int32_t>(task->GetDueTime() - now);
    tasks_.emplace(key, std::move(task));  // multimap: after equal keys
  }

  // Position of `now` on the non-wrapping 64-bit time line.
  int64_t Extend(uint32_t now) {
    if (!have_tick_) {
      have_tick_ = true;
      last_tick_ = now;
    }
    extended_now_ += static_cast<int32_t>(now - last_tick_);
    last_tick_ = now;
    return extended_now_;
  }

  std::multimap<int64_t, TaskPtr> tasks_;
  bool have_tick_ = false;
  uint32_t last_tick_ = 0;
  int64_t extended_now_ = 0;
};
