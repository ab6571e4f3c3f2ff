// A connected socket whose receives and sends complete through a
// CompletionPort, at most one of each outstanding. The socket is registered
// edge-triggered once; issuing an operation costs no epoll call. An operation either fails at
// once (kFailed, no completion) or is pending: its completion then reaches one
// Dequeue() of the port, also when the data was already there. The object
// outlives its sockets: owners keep one per connection slot and reuse it.
// Calls are serialised by the owner's lock; the port's workers also enter it,
// under the object's own mutex, which is never held while calling out.
#pragma once

#include <cstdint>
#include <mutex>

#include "framework/platform/CompletionPort.h"
#include "framework/platform/Socket.h"

namespace platform {

class AsyncSocket {
 public:
  enum class IoStatus {
    kPending,    // the completion will come through the port
    kCompleted,  // done at once (only when the caller allowed it): *bytes moved
    kFailed,     // failed at once, no completion will come: *error set
  };

  AsyncSocket() = default;
  // Closes a socket still held.
  ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  // Takes ownership of `socket`, makes it nonblocking and registers it with
  // the port under `key`. False (socket not taken) when registration failed.
  bool Associate(CompletionPort& port, SocketHandle socket, uint32_t key);

  // Starts a receive of up to `length` bytes into `buffer`; `record` comes
  // back with the completion. kFailed sets *error (errno value).
  IoStatus Receive(void* record, char* buffer, uint32_t length, int* error);
  // Starts a send of `length` bytes; the completion may report fewer. When
  // the kernel takes bytes at once, the send completes inline (kCompleted,
  // *bytes set) instead of through the port: the caller continues without a
  // thread hop, and the port only carries sends that had to wait.
  IoStatus Send(void* record, const char* buffer, uint32_t length, uint32_t* bytes, int* error);

  // Abortive close (the peer sees a reset). Each pending operation completes
  // through the port with ok = false and 0 bytes. Nothing when no socket is held.
  void CloseAbortive();

  // Unregisters the socket and hands it back unclosed (kInvalidSocket when
  // none is held). REQUIRES: no operation pending.
  SocketHandle Detach();

  bool IsOpen();

 private:
  friend class CompletionPort;

  struct Operation {
    bool pending = false;
    void* record = nullptr;
    char* buffer = nullptr;
    uint32_t length = 0;
  };

  // Called by a dequeuing worker with the events epoll reported. Fills up to
  // two completions; returns how many.
  int OnEvents(uint32_t events, Completion out[2]);
  // Reads or writes for a pending operation. REQUIRES: mutex_ held.
  bool TryReceiveLocked(Completion* out);
  bool TrySendLocked(Completion* out);

  std::mutex mutex_;
  // Guarded by mutex_:
  CompletionPort* port_ = nullptr;
  SocketHandle fd_ = kInvalidSocket;
  uint32_t key_ = 0;
  Operation receive_;
  Operation send_;
  // What the socket's edges said last: data may be waiting / the kernel may
  // take bytes. Cleared when a call finds nothing (or reads short); the next
  // edge sets it again, so no readiness is lost.
  bool readable_ = false;
  bool writable_ = false;
  // An edge reported the peer's close (or an error). From then on reads go
  // on until the end of stream is read: a packet and the close that arrive
  // together bring one edge, which the packet's read would otherwise use up.
  bool peer_closed_ = false;
  // Write edges are asked for only once a send had to wait: an edge for every
  // acknowledgement of a socket with nothing to send would wake a worker for
  // nothing. Once asked for, they stay on for the connection.
  bool write_edges_ = false;
};

}  // namespace platform
