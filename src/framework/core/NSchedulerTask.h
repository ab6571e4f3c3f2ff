// A task of a per-owner scheduler, due at a millisecond tick. Subclasses
// implement Run(owner): true when finished, false to run again (having moved
// the due time forward). Used on the owner's thread only.
#pragma once

#include <cstdint>

#include "framework/core/CHsvrSchedulerIdentity.h"
#include "framework/platform/Clock.h"

template <class T>
class NSchedulerTask {
 public:
  // Due `delay_ms` from now. The id comes from CHsvrSchedulerIdentity (0 when
  // that does not exist); the scheduler does not order by it.
  explicit NSchedulerTask(uint32_t delay_ms)
      : task_id_(NextTaskId()), due_time_(platform::timeGetTime() + delay_ms) {}
  // Due `delay_ms` from now, with a fixed id of the task's own kind.
  NSchedulerTask(uint32_t delay_ms, uint32_t task_id)
      : task_id_(task_id), due_time_(platform::timeGetTime() + delay_ms) {}
  virtual ~NSchedulerTask() = default;
  NSchedulerTask(const NSchedulerTask&) = delete;
  NSchedulerTask& operator=(const NSchedulerTask&) = delete;

  virtual bool Run(T& /*owner*/) { return true; }

  uint32_t GetTaskID() const { return task_id_; }
  uint32_t GetDueTime() const { return due_time_; }

 protected:
  void SetDueTime(uint32_t due_time) { due_time_ = due_time; }
  // Wraps like the tick.
  void DelayDueTime(uint32_t milliseconds) { due_time_ += milliseconds; }

 private:
  static uint32_t NextTaskId() {
    CHsvrSchedulerIdentity* identity = InstanceCHsvrSchedulerIdentity();
    return identity->Next();
  }

  const uint32_t task_id_;
  uint32_t due_time_;
};
