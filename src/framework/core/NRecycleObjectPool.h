// Pool of T (derived from NRecycleObject). Owns every object it created and
// deletes them only in its destructor. An object is handed out again only after
// it reached the front of a free FIFO holding at least `reuse_threshold`
// objects, so a freed object rests while at least threshold - 1 others are
// freed after it (a late packet for an old connection cannot reach the next
// user of the same object at once). No upper bound. Allocate/Free are safe from
// any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/core/NRecycleObjectPoolInter.h"
#include "framework/core/NSyncObject.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

template <class T>
class NRecycleObjectPool : public NRecycleObjectPoolInter {
 public:
  // Makes a new object, or returns nullptr when it cannot; must not throw.
  using Factory = std::function<std::unique_ptr<T>()>;

  // Objects are made with `factory`, or with T's default constructor when none is given.
  explicit NRecycleObjectPool(int32_t reuse_threshold, Factory factory = nullptr)
      : reuse_threshold_(reuse_threshold), factory_(std::move(factory)) {}
  ~NRecycleObjectPool() override = default;
  NRecycleObjectPool(const NRecycleObjectPool&) = delete;
  NRecycleObjectPool& operator=(const NRecycleObjectPool&) = delete;

  bool IsOk() const { return true; }

  T* Allocate() override {
    NSyncObject sync(lock_);
    T* object = nullptr;
    if (static_cast<int64_t>(free_.size()) < reuse_threshold_) {
      std::unique_ptr<T> created = MakeObject();
      if (!created) return nullptr;
      object = created.get();
      index_.emplace(static_cast<NRecycleObject*>(object), Slot{object, false});
      all_.push_back(std::move(created));
    } else {
      object = free_.front();
      free_.pop_front();
      index_.at(static_cast<NRecycleObject*>(object)).waiting = false;
    }
    object->Reset();
    return object;
  }

  void Free(NRecycleObject* object) override {
    if (object == nullptr) return;
    NSyncObject sync(lock_);
    const auto it = index_.find(object);
    // A second Free of a waiting object is ignored: queuing it twice would
    // hand the same object to two users.
    if (it == index_.end() || it->second.waiting) return;
    it->second.waiting = true;
    free_.push_back(it->second.object);
  }

  // Makes up to `count` more objects straight into the free FIFO, so that the
  // first users after start do not pay for making them. Returns how many
  // were made.
  size_t Reserve(size_t count) {
    NSyncObject sync(lock_);
    size_t made = 0;
    for (; made < count; ++made) {
      std::unique_ptr<T> created = MakeObject();
      if (!created) break;
      T* object = created.get();
      index_.emplace(static_cast<NRecycleObject*>(object), Slot{object, true});
      free_.push_back(object);
      all_.push_back(std::move(created));
    }
    return made;
  }

  // Number of objects created so far.
  size_t GetCreatedCount() {
    NSyncObject sync(lock_);
    return all_.size();
  }

  size_t GetFreeCount() {
    NSyncObject sync(lock_);
    return free_.size();
  }

 private:
  std::unique_ptr<T> MakeObject() {
    if (factory_) return factory_();
    if constexpr (std::is_default_constructible_v<T>) {
      return std::unique_ptr<T>(new (std::nothrow) T());
    } else {
      return nullptr;
    }
  }

  struct Slot {
    T* object;
    bool waiting;  // in the free FIFO
  };

  const int32_t reuse_threshold_;
  const Factory factory_;
  platform::CriticalSection lock_;
  // Guarded by lock_: every object made (owned), the free FIFO (oldest first),
  // and an index from base pointer to object for Free.
  std::vector<std::unique_ptr<T>> all_ GUARDED_BY(lock_);
  std::deque<T*> free_ GUARDED_BY(lock_);
  std::unordered_map<NRecycleObject*, Slot> index_ GUARDED_BY(lock_);
};
