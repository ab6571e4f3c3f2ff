// One TCP connection's transport. Owns the socket while attached, issues one
// receive and one send at a time through the network manager's completion
// port, cuts received bytes into whole packets for the receive queue, and
// sends from the send queue. On close it tells the owning session with
// MSG_STREAM_CLOSED (source text via NDataTransferMgr, reason number).
// Pooled by NStreamObjectMgr, never deleted while the server runs.
// Open/Attach run on the thread setting the connection up, Send/CloseLocked on
// the session's thread, OnIoComplete on network workers; every one of them
// holds the stream's lock throughout. Lock order: stream lock, then queue
// locks, then NDataTransferMgr, then NMessageMgr.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/NRecycleObject.h"
#include "framework/network/NLinearPacketQueue.h"
#include "framework/network/NPacketEncoder.h"
#include "framework/platform/AsyncSocket.h"
#include "framework/platform/CriticalSection.h"
#include "framework/platform/Socket.h"
#include "framework/platform/ThreadAnnotations.h"

class NPacketHandler;
class NStreamObject;
class NStreamOperationPacketLength;

// Why a stream closed itself (the sessions add reasons of their own).
enum NStreamCloseReason : int32_t {
  kCloseSendQueueFull = 167,   // Send: no room in the send queue
  kCloseSendFlushFailed = 173, // Send: starting the send failed
  kCloseSendContinue = 321,    // send completion: consuming or the next send failed
  kCloseSendFailed = 327,      // send completion failed or moved 0 bytes
  kCloseRecvFailed = 338,      // receive completion: framing error, queue full, next receive failed
  kCloseRecvClosed = 344,      // receive completion failed or 0 bytes (peer closed)
  kCloseUnknownRecord = 350,   // completion of an unknown operation kind
};

// The record of one overlapped operation; the worker reads only `owner`.
// A receive lands in the stream's receive buffer; a send goes out from the
// send queue itself.
struct NOverlappedRecord {
  static constexpr int32_t kReceive = 0;
  static constexpr int32_t kSend = 1;
  static constexpr int32_t kBufferSize = 40960;

  int32_t kind = kReceive;
  NStreamObject* owner = nullptr;
  int32_t fill = 0;  // receive: bytes held at the start; send: bytes being sent
  const NStreamOperationPacketLength* length_operation = nullptr;
  uint8_t* descriptor_buffer = nullptr;
  uint32_t descriptor_length = 0;
  uint8_t* buffer = nullptr;  // receive: the stream's kBufferSize bytes
};

class NStreamObject : public NRecycleObject {
 public:
  // Last-error values besides socket error codes.
  static constexpr int32_t kErrorRecvQueueFull = 1;
  static constexpr int32_t kErrorSendQueueFull = 2;
  static constexpr int32_t kErrorFraming = 3;
  static constexpr const char* kSourceText = "NStreamObject";

  NStreamObject(int32_t recv_capacity, int32_t send_capacity);
  ~NStreamObject() override;

  // Waits until no other thread is inside the stream.
  void Reset() override;

  // Prepares a new use: binds the session's handler (which learns the receive
  // queue) and the length rules for received data. REQUIRES: no socket attached.
  void Open(NPacketHandler* owner, const NStreamOperationPacketLength* length_operation);
  // Associates the connected socket with the completion port under a new key
  // and starts the first receive. On false the caller still owns the socket.
  bool Attach(platform::SocketHandle socket);
  // Queues one packet and starts sending; while the calling thread has an
  // NSendBatch open, the sending starts when the batch closes (or earlier
  // when the queue needs the room). The packet is written straight into the
  // send queue (reserved, written, committed under the stream's lock, so
  // its writer must not call back into the stream), and the socket sends
  // from there. False, nothing queued, when it reserves or writes 0 bytes;
  // false also when the stream had to close (queue full or send failure).
  bool Send(const NPacketEncoder& packet);
  // Send of bytes already encoded.
  bool Send(const void* data, int32_t length) { return Send(NPacketEncoder::Copy(data, length)); }
  // Called by the closing NSendBatch: starts sending what the batch queued.
  void FlushBatched();
  // Closes the connection (once per use) and tells the owner.
  void CloseLocked(const char* source, int32_t reason);
  // Starts sending what was queued before the socket was attached (a reply
  // made while the session was being bound). False when the send failed
  // (the stream then closes).
  bool FlushQueued();
  // A finished operation, delivered by a network worker.
  void OnIoComplete(bool success, uint32_t bytes, NOverlappedRecord* record);

  // Safe from any thread.
  uint32_t GetCompletionKey() const { return completion_key_.load(std::memory_order_acquire); }
  int32_t GetPendingRecv() const { return pending_recv_.load(std::memory_order_acquire); }
  int32_t GetPendingSend() const { return pending_send_.load(std::memory_order_acquire); }
  bool IsConnected();
  int32_t GetLastError();
  NLinearPacketQueue& GetRecvQueue() { return recv_queue_; }
  NLinearPacketQueue& GetSendQueue() { return send_queue_; }
  NOverlappedRecord* GetRecvRecordForTest() { return &recv_record_; }

 private:
  friend class NStreamObjectMgr;

  void Close(const char* source, int32_t reason) REQUIRES(lock_);
  bool Receive(uint32_t bytes) REQUIRES(lock_);
  bool Flush() REQUIRES(lock_);
  bool IssueReceive() REQUIRES(lock_);

  NLinearPacketQueue send_queue_;
  NLinearPacketQueue recv_queue_;
  platform::CriticalSection lock_;
  // Guarded by lock_ (the worker touches a record only for its completion):
  platform::AsyncSocket socket_;
  NOverlappedRecord recv_record_;
  NOverlappedRecord send_record_;
  uint8_t recv_buffer_[NOverlappedRecord::kBufferSize];
  NPacketHandler* owner_ GUARDED_BY(lock_) = nullptr;
  // Enrolled in the open NSendBatch of the thread that last sent; cleared
  // when that batch flushes the stream.
  bool batched_ GUARDED_BY(lock_) = false;
  int32_t last_error_ GUARDED_BY(lock_) = 0;
  // Read by workers and sessions without the lock; written under it.
  std::atomic<uint32_t> completion_key_{0};
  std::atomic<int32_t> pending_recv_{0};
  std::atomic<int32_t> pending_send_{0};
  // Guarded by NStreamObjectMgr's lock.
  bool waiting_in_free_list_ = false;
};
