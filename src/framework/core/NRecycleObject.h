// Base of every pooled object (stream objects, sessions, async works). Pools
// hand out stable addresses, so pooled objects are neither copyable nor movable.
// Reset() runs under the pool's lock each time the object is handed out.
#pragma once

#include <string>
#include <utility>

class NRecycleObject {
 public:
  explicit NRecycleObject(std::string name) : name_(std::move(name)) {}
  virtual ~NRecycleObject() = default;
  NRecycleObject(const NRecycleObject&) = delete;
  NRecycleObject& operator=(const NRecycleObject&) = delete;

  // Prepares the object for its next use.
  virtual void Reset() = 0;

  const std::string& GetName() const { return name_; }

 private:
  const std::string name_;
};
