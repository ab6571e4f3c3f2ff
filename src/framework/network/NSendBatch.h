// Gathers the sends one thread makes to stream objects while a batch is open
// and hands each stream's queued bytes to the kernel once, when the batch
// closes: the packets one session step writes to its peer (a list page and
// the second-password state, say) leave in one send instead of one each.
// The process-manager thread opens one per session step. Batches belong to
// the thread that opened them; they do not nest (an inner one is inert).
#pragma once

#include <vector>

class NStreamObject;

class NSendBatch {
 public:
  NSendBatch();
  // Flushes every stream written while the batch was open.
  ~NSendBatch();
  NSendBatch(const NSendBatch&) = delete;
  NSendBatch& operator=(const NSendBatch&) = delete;

  // The calling thread's open batch, or nullptr.
  static NSendBatch* Current();

  // Called by a stream (under its lock) the first time it queues bytes
  // while the batch is open.
  void Enroll(NStreamObject* stream) { streams_.push_back(stream); }

 private:
  bool active_;
  // Stream objects are never freed while the server runs, so the pointers
  // outlive the batch even when a stream closes meanwhile.
  std::vector<NStreamObject*> streams_;
};
