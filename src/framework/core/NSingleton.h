// The singleton pattern of the server's managers: X::CreateInstance() -> bool,
// a global accessor InstanceX(), X::DestroyInstance(). Only start-up creates
// and only shutdown destroys (tests do both in their fixtures); reading the
// instance is safe from any thread in between.
//
// Usage: class X : public NSingleton<X> { friend class NSingleton<X>; ... bool IsOk() const; };
// X::CreateInstance() calls CreateInstanceWith(args...) and X declares
// `inline X* InstanceX() { return X::GetInstance(); }` after the class.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <utility>

template <class T>
class NSingleton {
 public:
  static T* GetInstance() { return instance_.load(std::memory_order_acquire); }

  // Deletes the instance and clears the global; nothing when there is none.
  static void DestroyInstance() { delete instance_.exchange(nullptr, std::memory_order_acq_rel); }

 protected:
  // Refuses when an instance exists; constructs T without throwing; keeps it
  // only when its IsOk() flag is true.
  template <class... Args>
  static bool CreateInstanceWith(Args&&... args) {
    if (GetInstance() != nullptr) return false;
    std::unique_ptr<T> object(new (std::nothrow) T(std::forward<Args>(args)...));
    if (!object || !object->IsOk()) return false;
    instance_.store(object.release(), std::memory_order_release);
    return true;
  }

 private:
  static inline std::atomic<T*> instance_{nullptr};
};
