#include "framework/network/NSendBatch.h"

#include "framework/network/NStreamObject.h"

namespace {

thread_local NSendBatch* t_current = nullptr;

}  // namespace

// No allocation up front: most session steps send nothing.
NSendBatch::NSendBatch() : active_(t_current == nullptr) {
  if (active_) t_current = this;
}

NSendBatch::~NSendBatch() {
  if (!active_) return;
  t_current = nullptr;
  for (NStreamObject* stream : streams_) stream->FlushBatched();
}

NSendBatch* NSendBatch::Current() { return t_current; }
