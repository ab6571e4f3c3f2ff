// Base of every long-lived component: gives the object a process-unique id.
// Ids come from one process-wide counter (first id 1) and are never reused.
// Construction is safe on any thread.
#pragma once

#include <cstdint>

class NObject {
 public:
  NObject();
  virtual ~NObject() = default;
  NObject(const NObject&) = delete;
  NObject& operator=(const NObject&) = delete;

  int32_t GetObjectID() const { return object_id_; }

 private:
  const int32_t object_id_;
};
