// A scriptable async work for the work-framework tests: records when it runs,
// can hold its body until the test opens a gate, and asks for a given number
// of extra runs. Lives in TestWorkPools, which hands it out by the name "TestWork".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/NAsyncWork.h"
#include "framework/core/NAsyncWorkPtr.h"
#include "framework/core/NRecycleObjectPool.h"
#include "framework/core/NRecycleObjectPoolMgr.h"

// What the works of one test saw, shared by all of them.
struct WorkJournal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> started;    // ids in the order bodies began
  std::vector<int> completed;  // ids in the order OnComplete ran
  std::vector<int> running;    // ids executing now
  bool gate_open = true;
  int max_running_same_key = 0;

  // Waits until `done` holds (at most 10 s); returns whether it does.
  template <class Predicate>
  bool WaitFor(Predicate done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(); });
  }
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mutex);
    gate_open = true;
    changed.notify_all();
  }
};

class TestWork : public NAsyncWork {
 public:
  TestWork() : NAsyncWork("TestWork") {}
  void Reset() override {
    id = 0;
    journal = nullptr;
    extra_runs = 0;
    wait_for_gate = false;
    SetSerializationKey(0);
  }

  bool Execute() override {
    std::unique_lock<std::mutex> lock(journal->mutex);
    journal->started.push_back(id);
    journal->running.push_back(id);
    int same_key = 0;
    for (int other : journal->running) same_key += (keys_by_id_[other] == GetSerializationKey());
    if (same_key > journal->max_running_same_key) journal->max_running_same_key = same_key;
    journal->changed.notify_all();
    if (wait_for_gate) journal->changed.wait(lock, [&] { return journal->gate_open; });
    std::erase(journal->running, id);
    journal->changed.notify_all();
    if (extra_runs > 0) {
      --extra_runs;
      return true;
    }
    return false;
  }

  void OnComplete() override {
    std::lock_guard<std::mutex> lock(journal->mutex);
    journal->completed.push_back(id);
    journal->changed.notify_all();
  }

  void Fill(WorkJournal* into, int work_id, int64_t key, bool gated = false, int again = 0) {
    journal = into;
    id = work_id;
    wait_for_gate = gated;
    extra_runs = again;
    SetSerializationKey(key);
    std::lock_guard<std::mutex> lock(journal->mutex);
    keys_by_id_[work_id] = key;
  }

  int id = 0;
  WorkJournal* journal = nullptr;
  int extra_runs = 0;
  bool wait_for_gate = false;

 private:
  // Keys of every filled work by id, to count works of one key running together.
  static inline int64_t keys_by_id_[1024] = {0};
};

class TestWorkPools : public NRecycleObjectPoolMgr {
 public:
  TestWorkPools() {
    auto pool = std::make_unique<NRecycleObjectPool<TestWork>>(1);
    pool_ = pool.get();
    RegisterPool("TestWork", std::move(pool));
  }
  NRecycleObjectPool<TestWork>& pool() { return *pool_; }

  // A filled work, ready to be requested.
  NAsyncWorkPtr Make(WorkJournal* journal, int id, int64_t key, bool gated = false, int again = 0) {
    NAsyncWorkPtr work(this, "TestWork");
    static_cast<TestWork*>(work.get())->Fill(journal, id, key, gated, again);
    return work;
  }

 private:
  NRecycleObjectPool<TestWork>* pool_ = nullptr;
};
