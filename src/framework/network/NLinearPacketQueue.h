// Byte queue of whole chunks (packets) between a stream's network worker and
// its session. A chunk is always stored in one piece and never straddles the
// end of the buffer; when the tail has no room the writer wraps to offset 0
// and the old write offset becomes the wrap end. One byte always stays free.
// Every operation takes the queue's own lock, so one writer thread and one
// reader thread may use it at once; the bytes behind a Peek() pointer stay put
// until the reader Consume()s them, and the bytes behind a Reserve() pointer
// are the writer's until it Commit()s them.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/platform/CriticalSection.h"
#include "framework/platform/ThreadAnnotations.h"

class NLinearPacketQueue {
 public:
  explicit NLinearPacketQueue(int32_t capacity);
  virtual ~NLinearPacketQueue() = default;
  NLinearPacketQueue(const NLinearPacketQueue&) = delete;
  NLinearPacketQueue& operator=(const NLinearPacketQueue&) = delete;

  int32_t GetCapacity() const { return capacity_; }

  // Empties the queue and ends an open reservation.
  void Reset();
  // Bytes readable in one piece from the read offset (up to the wrap end only).
  int32_t Used();
  // Pointer to the next `count` readable bytes, or nullptr when Used() < count.
  const uint8_t* Peek(int32_t count);
  // False when Used() < count.
  bool Consume(int32_t count);
  // Stores `count` bytes as one chunk; false when there is no room for it.
  bool Push(const void* bytes, int32_t count);
  // Like Push, but false instead of wrapping to the front: bytes stored this
  // way lie exactly where pushing their packets one by one would put them.
  bool PushWithoutWrap(const void* bytes, int32_t count);

  // Writing a chunk in place, for a writer that encodes straight into the
  // queue: Reserve returns `count` contiguous bytes where Push would store
  // them now, or nullptr when there is no room. Nothing is readable until
  // Commit stores the first `count` bytes written there as one chunk; the
  // reader may go on consuming meanwhile. One reservation at a time: while
  // it is open, Reserve and Push refuse. Commit ends the reservation; it
  // stores nothing and returns false when `count` is not in 1..reserved or
  // no reservation is open (Reset ends one).
  uint8_t* Reserve(int32_t count);
  bool Commit(int32_t count);

 private:
  // Where a chunk goes and how the offsets move once it is stored.
  struct Place {
    enum Kind { kNone, kStartOver, kAfterWrite, kWrapped };
    Kind kind = kNone;
    int32_t at = 0;
  };

  const int32_t capacity_;
  const std::unique_ptr<uint8_t[]> buffer_;
  platform::CriticalSection lock_;
  // Guarded by lock_: read offset, write offset, wrap end.
  int32_t read_ GUARDED_BY(lock_) = 0;
  int32_t write_ GUARDED_BY(lock_) = 0;
  int32_t end_ GUARDED_BY(lock_);
  // The open reservation (kind kNone when there is none) and its size.
  Place reserved_ GUARDED_BY(lock_);
  int32_t reserved_count_ GUARDED_BY(lock_) = 0;

  int32_t UsedLocked() REQUIRES(lock_);
  // Where `count` bytes would be stored now; kNone when there is no room,
  // no wrap is allowed and the tail has none, or a reservation is open.
  Place PlaceLocked(int32_t count, bool may_wrap) REQUIRES(lock_);
  // Makes `count` bytes at `place` readable. The reader may have consumed
  // up to the write offset since `place` was chosen.
  void StoreLocked(const Place& place, int32_t count) REQUIRES(lock_);
  bool PushLocked(const void* bytes, int32_t count, bool may_wrap) REQUIRES(lock_);
};
