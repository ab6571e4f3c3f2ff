/*
 * Merges three sources, the next-pass list, the woken list and a heap of due times, into one
 * duplicate-free list per pass. The server calls Collect(), steps the sessions it returned, then
 * calls Reschedule() or Remove() for each. A changed due time leaves its old heap entry in place;
 * the slot's serial moves on, and the outdated entry is skipped when it surfaces or swept out by
 * Compact().
 */
#include "Server/CSessionSchedule.h"

#include <algorithm>

#include "Server/CSessionObject.h"
#include "framework/core/NSyncObject.h"

void CSessionSchedule::Wake(CSessionObject& session) {
  if (session.schedule_slot().woken.exchange(true)) return;  // already listed
  NSyncObject sync(wake_lock_);
  woken_.push_back(&session);
}

void CSessionSchedule::Add(CSessionObject& session) {
  SessionScheduleSlot& slot = session.schedule_slot();
  slot.live = true;
  Unschedule(slot);
  next_pass_.push_back(&session);
}

void CSessionSchedule::Remove(CSessionObject& session) {
  SessionScheduleSlot& slot = session.schedule_slot();
  slot.live = false;
  Unschedule(slot);
}

int64_t CSessionSchedule::Extend(uint32_t now) {
  if (!have_tick_) {
    have_tick_ = true;
    last_tick_ = now;
  }
  // The signed difference carries the time line across a tick wrap: going from 4294967290 to 10
  // adds 16.
  extended_now_ += static_cast<int32_t>(now - last_tick_);
  last_tick_ = now;
  return extended_now_;
}

void CSessionSchedule::Take(CSessionObject* session, std::vector<CSessionObject*>* out) {
  SessionScheduleSlot& slot = session->schedule_slot();
  // A session both woken and due is listed once, because the first take stamps the pass number.
  // Passes count from 1, so the 0 of a fresh slot does not match.
  if (!slot.live || slot.collected_pass == pass_) return;
  slot.collected_pass = pass_;
  out->push_back(session);
}

void CSessionSchedule::Collect(uint32_t now, std::vector<CSessionObject*>* out) {
  out->clear();
  ++pass_;
  const int64_t now64 = Extend(now);

  next_pass_taken_.clear();
  next_pass_taken_.swap(next_pass_);
  for (CSessionObject* session : next_pass_taken_) Take(session, out);

  woken_taken_.clear();
  {
    NSyncObject sync(wake_lock_);
    woken_taken_.swap(woken_);
  }
  for (CSessionObject* session : woken_taken_) {
    // Cleared before the step reads anything: work that arrives after this
    // wakes the session again for the next pass.
    session->schedule_slot().woken.store(false);
    Take(session, out);
  }

  while (!heap_.empty() && heap_.front().at <= now64) {
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    const Due due = heap_.back();
    heap_.pop_back();
    SessionScheduleSlot& slot = due.session->schedule_slot();
    if (!slot.due_set || slot.due_serial != due.serial) continue;  // stale
    // The serial can stay as it is, since the entry that carried it has just left the heap.
    slot.due_set = false;
    --valid_due_;
    Take(due.session, out);
  }

  std::sort(out->begin(), out->end(), [](const CSessionObject* a, const CSessionObject* b) {
    return a->GetObjectID() < b->GetObjectID();
  });
}

void CSessionSchedule::Unschedule(SessionScheduleSlot& slot) {
  if (!slot.due_set) return;
  slot.due_set = false;
  // Without a new serial, the entry still in the heap would pass for the next one Schedule() adds.
  ++slot.due_serial;
  --valid_due_;
}

void CSessionSchedule::Schedule(CSessionObject& session, int64_t at) {
  SessionScheduleSlot& slot = session.schedule_slot();
  if (slot.due_set && slot.due_at == at) return;  // its entry is there already
  Unschedule(slot);
  slot.due_set = true;
  slot.due_at = at;
  ++valid_due_;
  heap_.push_back(Due{at, slot.due_serial, &session});
  std::push_heap(heap_.begin(), heap_.end(), Later{});
  Compact();
}

void CSessionSchedule::Compact() {
  // With 100 valid entries the sweep starts at 1024 entries, with 300 at 1200.
  if (heap_.size() < 1024 || heap_.size() < 4 * valid_due_) return;
  heap_.erase(std::remove_if(heap_.begin(), heap_.end(),
                             [](const Due& due) {
                               const SessionScheduleSlot& slot = due.session->schedule_slot();
                               return !slot.due_set || slot.due_serial != due.serial;
                             }),
              heap_.end());
  std::make_heap(heap_.begin(), heap_.end(), Later{});
}

void CSessionSchedule::Reschedule(CSessionObject& session, uint32_t now) {
  SessionScheduleSlot& slot = session.schedule_slot();
  if (!slot.live) return;
  uint32_t at = 0;
  switch (session.NextStep(&at)) {
    case CSessionObject::Next::kNextPass:
      Unschedule(slot);
      next_pass_.push_back(&session);
      return;
    case CSessionObject::Next::kAt:
      // Relies on Collect() having run with the same `now`. The signed distance allows a tick
      // already past: 950 at a now of 1000 lands 50 behind, and the next pass takes it.
      Schedule(session, extended_now_ + static_cast<int32_t>(at - now));
      return;
    case CSessionObject::Next::kWhenWoken:
      Unschedule(slot);
      return;
  }
}
