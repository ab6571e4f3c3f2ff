/*
 * Moves whole chunks from a writer to a reader through a ring whose readable bytes run from read_
 * to write_, or to end_ once the writer has wrapped. Push and Commit rest on the same two steps:
 * PlaceLocked picks an offset without changing anything, then StoreLocked moves the offsets.
 * Reserve runs only the first step and leaves the second to Commit.
 */
#include "framework/network/NLinearPacketQueue.h"

#include <cstring>

#include "framework/core/NSyncObject.h"

NLinearPacketQueue::NLinearPacketQueue(int32_t capacity)
    : capacity_(capacity), buffer_(new uint8_t[static_cast<size_t>(capacity)]), end_(capacity) {}

void NLinearPacketQueue::Reset() {
  NSyncObject sync(lock_);
  read_ = 0;
  write_ = 0;
  end_ = capacity_;
  reserved_ = Place{};
  reserved_count_ = 0;
}

int32_t NLinearPacketQueue::UsedLocked() {
  if (read_ < write_) return write_ - read_;
  // The writer has wrapped: only the piece up to end_ counts, and the bytes at the front become
  // visible once Consume returns read_ to 0.
  if (write_ < read_) return end_ - read_;
  return 0;
}

int32_t NLinearPacketQueue::Used() {
  NSyncObject sync(lock_);
  return UsedLocked();
}

const uint8_t* NLinearPacketQueue::Peek(int32_t count) {
  NSyncObject sync(lock_);
  if (count < 0 || UsedLocked() < count) return nullptr;
  return buffer_.get() + read_;
}

bool NLinearPacketQueue::Consume(int32_t count) {
  NSyncObject sync(lock_);
  if (count < 0 || UsedLocked() < count) return false;
  read_ += count;
  if (read_ >= end_) read_ = 0;
  return true;
}

NLinearPacketQueue::Place NLinearPacketQueue::PlaceLocked(int32_t count, bool may_wrap) {
  if (count < 0 || reserved_.kind != Place::kNone) return {};
  if (read_ == write_) {  // empty: start over at the front with the full buffer
    // Equal offsets mean empty, so a full buffer must stop one byte short: capacity 100 takes at
    // most 99.
    if (count > capacity_ - 1) return {};
    return {Place::kStartOver, 0};
  }
  if (read_ < write_) {
    // With capacity 100, read_ 60 and write_ 90, the tail offers 9 bytes, so a 20-byte chunk goes
    // to offset 0 and end_ becomes 90.
    if (count <= end_ - write_ - 1) return {Place::kAfterWrite, write_};
    // Wrap: the tail from write_ on is left unused.
    if (may_wrap && count <= read_ - 1) return {Place::kWrapped, 0};
    return {};
  }
  if (count <= read_ - write_ - 1) return {Place::kAfterWrite, write_};
  return {};
}

void NLinearPacketQueue::StoreLocked(const Place& place, int32_t count) {
  switch (place.kind) {
    case Place::kNone:
      return;
    case Place::kStartOver:
      // An earlier wrap may have left end_ below the capacity; the tail behind it becomes usable
      // again here.
      end_ = capacity_;
      read_ = 0;
      write_ = count;
      return;
    case Place::kAfterWrite:
      write_ += count;
      return;
    case Place::kWrapped:
      end_ = write_;
      write_ = count;
      // A reader that has caught up with the old write offset stands at
      // the new wrap end: it crosses over, as Consume would have made it.
      if (read_ >= end_) read_ = 0;
      return;
  }
}

bool NLinearPacketQueue::PushLocked(const void* bytes, int32_t count, bool may_wrap) {
  const Place place = PlaceLocked(count, may_wrap);
  if (place.kind == Place::kNone) return false;
  std::memcpy(buffer_.get() + place.at, bytes, static_cast<size_t>(count));
  StoreLocked(place, count);
  return true;
}

bool NLinearPacketQueue::Push(const void* bytes, int32_t count) {
  NSyncObject sync(lock_);
  return PushLocked(bytes, count, true);
}

bool NLinearPacketQueue::PushWithoutWrap(const void* bytes, int32_t count) {
  NSyncObject sync(lock_);
  return PushLocked(bytes, count, false);
}

uint8_t* NLinearPacketQueue::Reserve(int32_t count) {
  NSyncObject sync(lock_);
  if (count <= 0) return nullptr;
  const Place place = PlaceLocked(count, true);
  if (place.kind == Place::kNone) return nullptr;
  reserved_ = place;
  reserved_count_ = count;
  return buffer_.get() + place.at;
}

bool NLinearPacketQueue::Commit(int32_t count) {
  NSyncObject sync(lock_);
  const Place place = reserved_;
  const int32_t reserved = reserved_count_;
  reserved_ = Place{};
  reserved_count_ = 0;
  if (place.kind == Place::kNone || count <= 0 || count > reserved) return false;
  // A count below the reserved size moves the write offset by count alone, so the next chunk
  // follows directly.
  StoreLocked(place, count);
  return true;
}
