// The singleton pattern of the server's managers: X::CreateInstance() -> bool,
// a global accessor InstanceX(), X::DestroyInstance(). Only the start-up
// object creates and destroys them (tests do both in their fixtures); reading
// the instance is safe from any thread in between.
//
// Usage: class X : public NSingleton<X> { friend class NSingleton<X>; ... bool IsOk() const; };
// X::CreateInstance() calls CreateInstanceWith(args...) and X declares, after
// the class, either
//   `inline X* InstanceX() { return X::Guaranteed("X"); }`  for a component
//     that start-up makes before any code can reach it: the accessor never
//     returns null, a call without the instance stops the process naming X;
//   `inline X* InstanceX() { return X::GetInstance(); }`  for a component the
//     server may run without: callers check for null.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <utility>

// Writes "<component> was used while it does not exist ..." to standard error
// and aborts: the start-up order or a test's set-up is wrong.
[[noreturn]] void NSingletonMissing(const char* component);

template <class T>
class NSingleton {
 public:
  static T* GetInstance() { return instance_.load(std::memory_order_acquire); }

  // The instance of a component that start-up guarantees; never null.
  static T* Guaranteed(const char* component) {
    T* instance = GetInstance();
    if (instance == nullptr) NSingletonMissing(component);
    return instance;
  }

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

// Holds one singleton for its owner (the start-up object, a test fixture): a
// member per component, declared in start order, so the owner's destructor
// destroys them in reverse. Make calls T::CreateInstance(args...); the slot
// owns the instance only when that succeeded. Owned by its owner's thread.
template <class T>
class NSingletonSlot {
 public:
  NSingletonSlot() = default;
  NSingletonSlot(const NSingletonSlot&) = delete;
  NSingletonSlot& operator=(const NSingletonSlot&) = delete;
  ~NSingletonSlot() { Reset(); }

  template <class... Args>
  bool Make(Args&&... args) {
    if (made_) return false;
    made_ = T::CreateInstance(std::forward<Args>(args)...);
    return made_;
  }
  // Destroys the instance now (a component start-up drops, as the admin
  // endpoint that cannot bind); nothing when the slot holds none.
  void Reset() {
    if (made_) T::DestroyInstance();
    made_ = false;
  }
  bool made() const { return made_; }

 private:
  bool made_ = false;
};
