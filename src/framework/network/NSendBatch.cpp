#include "framework/network/NSendBatch.h"

#include "framework/network/NStreamObject.h"

namespace {

thread_local NSendBatch* t_current = nullptr;

}  // namespace

NSendBatch::NSendBatch() : active_(t_current == nullptr) {
  if (active_) {
    t_current = this;
    streams_.reserve(64);
  }
}

NSendBatch::~NSendBatch() {
  if (!active_) return;
  t_current = nullptr;
  for (NStreamObject* stream : streams_) stream->FlushBatched();
}

NSendBatch* NSendBatch::Current() { return t_current; }
