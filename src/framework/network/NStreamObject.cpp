#include "framework/network/NStreamObject.h"

#include <cstring>

#include "framework/core/MessageCodes.h"
#include "framework/core/NMessageMgr.h"
#include "framework/core/NSyncObject.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/network/NPacketHandler.h"
#include "framework/network/NSendBatch.h"
#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/network/lcCompletionKeyGenerator.h"

NStreamObject::NStreamObject(int32_t recv_capacity, int32_t send_capacity)
    : NRecycleObject("StreamObject"), send_queue_(send_capacity), recv_queue_(recv_capacity) {
  recv_record_.kind = NOverlappedRecord::kReceive;
  recv_record_.owner = this;
  recv_record_.buffer = recv_buffer_;
  recv_record_.descriptor_buffer = recv_record_.buffer;
  recv_record_.descriptor_length = NOverlappedRecord::kBufferSize;
  send_record_.kind = NOverlappedRecord::kSend;
  send_record_.owner = this;
}

NStreamObject::~NStreamObject() {
  NSyncObject sync(lock_);
  socket_.CloseAbortive();
}

void NStreamObject::Reset() {
  // Entering and leaving waits for any thread still inside the stream.
  NSyncObject sync(lock_);
}

void NStreamObject::Open(NPacketHandler* owner,
                         const NStreamOperationPacketLength* length_operation) {
  NSyncObject sync(lock_);
  last_error_ = 0;
  send_queue_.Reset();
  recv_queue_.Reset();
  owner_ = owner;
  if (owner_ != nullptr) owner_->SetRecvQueue(&recv_queue_);
  recv_record_.descriptor_buffer = recv_record_.buffer;
  recv_record_.descriptor_length = NOverlappedRecord::kBufferSize;
  recv_record_.fill = 0;
  recv_record_.length_operation = length_operation;
  send_record_.length_operation = length_operation;
  send_record_.fill = 0;
  pending_recv_.store(0);
  pending_send_.store(0);
}

bool NStreamObject::Attach(platform::SocketHandle socket) {
  NSyncObject sync(lock_);
  NNetworkMgr* network = InstanceNNetworkMgr();
  completion_key_.store(lcCompletionKeyGenerator::Next(), std::memory_order_release);
  if (pending_recv_.load() != 0 ||
      !socket_.Associate(network->GetCompletionPort(), socket, GetCompletionKey())) {
    return false;
  }
  if (!IssueReceive()) {
    socket_.Detach();  // the caller closes the socket it still owns
    return false;
  }
  return true;
}

bool NStreamObject::IssueReceive() {
  int error = 0;
  // Anything but kFailed counts as pending, so the received bytes are always handled in
  // OnIoComplete, even when the data was already there.
  if (socket_.Receive(&recv_record_, reinterpret_cast<char*>(recv_record_.descriptor_buffer),
                      recv_record_.descriptor_length, &error) == platform::AsyncSocket::IoStatus::kFailed) {
    last_error_ = error;
    return false;
  }
  // The completion may already be waiting on a worker, but OnIoComplete needs the lock held here,
  // so its decrement cannot overtake this increment.
  pending_recv_.fetch_add(1);
  return true;
}

bool NStreamObject::Send(const NPacketEncoder& packet) {
  const int32_t reserve = packet.Reserve();
  if (reserve <= 0) return false;
  NSyncObject sync(lock_);
  uint8_t* span = send_queue_.Reserve(reserve);
  if (span == nullptr) {
    // Bytes held back by a batch may be what fills the queue: hand them to
    // the kernel and try once more before giving up on the connection.
    const bool flushed = Flush();
    span = flushed ? send_queue_.Reserve(reserve) : nullptr;
    if (span == nullptr) {
      if (flushed) last_error_ = kErrorSendQueueFull;
      Close(kSourceText, flushed ? kCloseSendQueueFull : kCloseSendFlushFailed);
      return false;
    }
  }
  if (!send_queue_.Commit(packet.Write(span, reserve))) return false;
  NSendBatch* batch = NSendBatch::Current();
  if (batch != nullptr && socket_.IsOpen()) {
    if (!batched_) {
      batched_ = true;
      batch->Enroll(this);
    }
    return true;
  }
  if (!Flush()) {
    Close(kSourceText, kCloseSendFlushFailed);
    return false;
  }
  return true;
}

void NStreamObject::FlushBatched() {
  NSyncObject sync(lock_);
  // Cleared before flushing, so that a failed Flush does not make Close try the same flush again.
  batched_ = false;
  if (socket_.IsOpen() && !Flush()) Close(kSourceText, kCloseSendFlushFailed);
}

void NStreamObject::CloseLocked(const char* source, int32_t reason) {
  NSyncObject sync(lock_);
  Close(source, reason);
}

bool NStreamObject::FlushQueued() {
  NSyncObject sync(lock_);
  if (!socket_.IsOpen()) return false;
  if (Flush()) return true;
  Close(kSourceText, kCloseSendFlushFailed);
  return false;
}

bool NStreamObject::IsConnected() {
  NSyncObject sync(lock_);
  return socket_.IsOpen();
}

int32_t NStreamObject::GetLastError() {
  NSyncObject sync(lock_);
  return last_error_;
}

void NStreamObject::Close(const char* source, int32_t reason) {
  if (!socket_.IsOpen()) return;  // a stream closes at most once per use
  // What a batch still holds goes out first, as it would have without one.
  if (batched_) Flush();
  // Abortive: the peer sees a reset; pending operations complete with failure.
  socket_.CloseAbortive();
  NDataTransferMgr* store = InstanceNDataTransferMgr();
  const int32_t key = store != nullptr ? store->Store(source != nullptr ? source : "") : 0;
  NMessageMgr* messages = InstanceNMessageMgr();
  if (owner_ != nullptr) {
    messages->Send(owner_->GetOwnerID(), MSG_STREAM_CLOSED, key, reason);
  }
}

// Success paths return early; whatever falls through closes the stream with the reason picked on
// the way. Completions that arrive after a close still lower the counts, which is what a draining
// session waits for, and the second Close does nothing.
void NStreamObject::OnIoComplete(bool success, uint32_t bytes, NOverlappedRecord* record) {
  NSyncObject sync(lock_);
  int32_t reason = kCloseUnknownRecord;
  if (record->kind == NOverlappedRecord::kSend) {
    pending_send_.fetch_sub(1);
    if (success && bytes > 0) {
      // Only the bytes really sent leave the queue: with 5000 sent for and 3000 moved, the
      // remaining 2000 go out with the next Flush.
      if (send_queue_.Consume(static_cast<int32_t>(bytes)) && Flush()) return;
      reason = kCloseSendContinue;
    } else {
      reason = kCloseSendFailed;
    }
  } else if (record->kind == NOverlappedRecord::kReceive) {
    pending_recv_.fetch_sub(1);
    if (success && bytes > 0) {
      if (Receive(bytes)) return;
      reason = kCloseRecvFailed;
    } else {
      reason = kCloseRecvClosed;
    }
  }
  Close(kSourceText, reason);
}

bool NStreamObject::Receive(uint32_t bytes) {
  NOverlappedRecord& record = recv_record_;
  // The new bytes landed behind the unfinished packet kept from last time, so 300 kept and 200
  // received make 500 to frame.
  record.fill += static_cast<int32_t>(bytes);
  // Each packet is framed once (the account link's framing records history).
  // Up to kBatch framed packets are queued as one chunk where that lands them
  // exactly as one push each would; elsewhere they are pushed one by one.
  constexpr int32_t kBatch = 64;
  int32_t lengths[kBatch];
  bool queued = false;
  bool ok = true;
  for (;;) {
    int32_t count = 0;
    int32_t framed = 0;
    bool broken = false;
    // Measures packets without moving anything. With 250 bytes holding two packets of 100 and half
    // of a third, count is 2 and framed is 200; the last 50 bytes stay for the next receive.
    while (count < kBatch && framed < record.fill) {
      const int32_t length =
          record.length_operation != nullptr
              ? record.length_operation->GetPacketLength(record.buffer + framed, record.fill - framed)
              : -1;
      if (length < 0) {
        broken = true;
        break;
      }
      if (length == 0) break;
      lengths[count++] = length;
      framed += length;
    }
    int32_t pushed = 0;
    if (framed > 0 && recv_queue_.PushWithoutWrap(record.buffer, framed)) {
      pushed = framed;
    } else {
      // Stops at the first packet the queue refuses, so pushed always ends on a packet boundary.
      for (int32_t i = 0; i < count && recv_queue_.Push(record.buffer + pushed, lengths[i]); ++i) {
        pushed += lengths[i];
      }
    }
    queued = queued || pushed > 0;
    record.fill -= pushed;
    // The remainder moves to the front so that the next packet starts at buffer again; the ranges
    // can overlap, which rules out memcpy.
    std::memmove(record.buffer, record.buffer + pushed, static_cast<size_t>(record.fill));
    if (pushed < framed) {
      last_error_ = kErrorRecvQueueFull;
      ok = false;
      break;
    }
    if (broken) {
      last_error_ = kErrorFraming;
      ok = false;
      break;
    }
    // A full batch may have more packets behind it: 130 packets take rounds of 64, 64 and 2.
    if (count < kBatch) break;  // no whole packet left
  }
  // One notice covers all rounds, and it comes before the failure return so that good packets
  // ahead of a broken one are still announced.
  if (queued && owner_ != nullptr) owner_->OnPacketsQueued();
  if (!ok) return false;
  // The next receive appends to the kept bytes: with 50 kept, it starts at offset 50 and has room
  // for 40910.
  record.descriptor_buffer = record.buffer + record.fill;
  record.descriptor_length = static_cast<uint32_t>(NOverlappedRecord::kBufferSize - record.fill);
  return IssueReceive();
}

bool NStreamObject::Flush() {
  // Sends the kernel takes at once complete here; only a send that has to
  // wait becomes pending and finishes through a network worker. The socket
  // sends from the queue itself: those bytes stay put until consumed.
  for (;;) {
    if (pending_send_.load() > 0) return true;  // its completion flushes again
    const int32_t length = send_queue_.Used();
    if (length <= 0) return true;
    const uint8_t* bytes = send_queue_.Peek(length);
    if (bytes == nullptr) return true;
    send_record_.fill = length;
    uint32_t sent = 0;
    int error = 0;
    switch (socket_.Send(&send_record_, reinterpret_cast<const char*>(bytes),
                         static_cast<uint32_t>(length), &sent, &error)) {
      case platform::AsyncSocket::IoStatus::kFailed:
        last_error_ = error;
        return false;
      case platform::AsyncSocket::IoStatus::kPending:
        pending_send_.fetch_add(1);
        return true;
      case platform::AsyncSocket::IoStatus::kCompleted:
        if (!send_queue_.Consume(static_cast<int32_t>(sent))) return false;
        break;
    }
  }
}
