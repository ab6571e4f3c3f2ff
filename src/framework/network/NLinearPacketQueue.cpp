/*
 * Implements a ring buffer whose chunks stay contiguous, so a reader can use them in place. Data
 * lies either between the read and write offsets or, once the writer has wrapped, from the read
 * offset to the wrap end and then from 0 to the write offset. The reader calls Peek, uses the
 * bytes, then calls Consume, which frees the space for the writer.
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
}

int32_t NLinearPacketQueue::UsedLocked() {
  if (read_ < write_) return write_ - read_;
  // Wrapped: bytes at the front are not counted until the reader has consumed up to end_ and
  // returned to 0.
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

bool NLinearPacketQueue::Push(const void* bytes, int32_t count) {
  if (count < 0) return false;
  NSyncObject sync(lock_);
  const size_t size = static_cast<size_t>(count);
  if (read_ == write_) {  // empty: start over at the front with the full buffer
    if (count > capacity_ - 1) return false;
    std::memcpy(buffer_.get(), bytes, size);
    end_ = capacity_;
    read_ = 0;
    write_ = count;
    return true;
  }
  const int32_t after_write = write_ + 1 == end_ ? 0 : write_ + 1;
  // Equal offsets mean empty, so the write offset must never catch up with the read offset; this
  // is why the room checks subtract one.
  if (after_write == read_) return false;  // full
  if (read_ < write_) {
    if (count <= end_ - write_ - 1) {
      std::memcpy(buffer_.get() + write_, bytes, size);
      write_ += count;
      return true;
    }
    // With capacity 10, read 4 and write 8, a 3-byte chunk misses the tail (10 - 8 - 1 = 1) but
    // fits the front (4 - 1 = 3). It leaves end_ at 8 and write_ at 3.
    if (count <= read_ - 1) {  // wrap: the tail from write_ on is left unused
      std::memcpy(buffer_.get(), bytes, size);
      end_ = write_;
      write_ = count;
      return true;
    }
    return false;
  }
  if (count <= read_ - write_ - 1) {
    std::memcpy(buffer_.get() + write_, bytes, size);
    write_ += count;
    return true;
  }
  return false;
}

bool NLinearPacketQueue::PushWithoutWrap(const void* bytes, int32_t count) {
  if (count < 0) return false;
  NSyncObject sync(lock_);
  if (read_ == write_) {  // empty: Push starts at the front as well
    if (count > capacity_ - 1) return false;
    std::memcpy(buffer_.get(), bytes, static_cast<size_t>(count));
    end_ = capacity_;
    read_ = 0;
    write_ = count;
    return true;
  }
  // Room is measured only from the write offset onwards, to the buffer's end or to the unread
  // data, so end_ stays unchanged here.
  const int32_t room = read_ < write_ ? end_ - write_ - 1 : read_ - write_ - 1;
  if (count > room) return false;
  std::memcpy(buffer_.get() + write_, bytes, static_cast<size_t>(count));
  write_ += count;
  return true;
}
