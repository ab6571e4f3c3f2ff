#include "framework/platform/AsyncSocket.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

AsyncSocket::~AsyncSocket() { CloseAbortive(); }

bool AsyncSocket::Associate(CompletionPort& port, SocketHandle socket, uint32_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ != kInvalidSocket || !port.ok() || !Socket::SetNonBlocking(socket)) return false;
  // Linux reports an edge for every arrival of data, so a flag cleared after
  // an empty or short read is set again by the next arrival.
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  event.data.ptr = this;
  if (epoll_ctl(port.epoll_fd_, EPOLL_CTL_ADD, socket, &event) != 0) return false;
  // Replies go out as soon as they are queued: without this a reply split
  // over two sends waits for the peer's delayed acknowledgement (~40 ms).
  Socket::SetNoDelay(socket);
  port_ = &port;
  fd_ = socket;
  key_ = key;
  receive_ = Operation{};
  send_ = Operation{};
  // A new client's first packet is usually there already: the first receive
  // reads it at once, on the thread that issues it (the process manager for
  // a client), and posts the completion. A worker then mostly has it queued
  // before the pass collects the sessions to step; through the edge the
  // registration reports it mostly came after, a pass later (about 10 ms of
  // login latency, measured). Either way the packet wakes its session.
  readable_ = true;
  writable_ = true;
  peer_closed_ = false;
  write_edges_ = false;
  return true;
}

SocketHandle AsyncSocket::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  const SocketHandle socket = fd_;
  if (socket == kInvalidSocket) return socket;
  epoll_ctl(port_->epoll_fd_, EPOLL_CTL_DEL, socket, nullptr);
  fd_ = kInvalidSocket;
  receive_ = Operation{};
  send_ = Operation{};
  return socket;
}

bool AsyncSocket::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ != kInvalidSocket;
}

bool AsyncSocket::TryReceiveLocked(Completion* out) {
  ssize_t got;
  do {
    got = recv(fd_, receive_.buffer, receive_.length, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && WouldBlock(errno)) {
    readable_ = false;
    return false;
  }
  // A short read emptied the socket; the next arrival brings a new edge.
  // Not after the peer's close was reported: its end of stream arrived with
  // (or before) the data just read, and no edge will come for it again.
  if (got >= 0 && static_cast<uint32_t>(got) < receive_.length && !peer_closed_) {
    readable_ = false;
  }
  *out = Completion{got >= 0, got > 0 ? static_cast<uint32_t>(got) : 0u, key_, receive_.record,
                    got < 0 ? errno : 0};
  receive_ = Operation{};
  return true;
}

bool AsyncSocket::TrySendLocked(Completion* out) {
  ssize_t sent;
  do {
    sent = send(fd_, send_.buffer, send_.length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0 && WouldBlock(errno)) {
    writable_ = false;
    if (!write_edges_) {
      // From now on the socket reports when it can take bytes again; a socket
      // that already can is reported at once, so the wait cannot be missed.
      epoll_event event{};
      event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
      event.data.ptr = this;
      if (epoll_ctl(port_->epoll_fd_, EPOLL_CTL_MOD, fd_, &event) != 0) {
        // No edge would ever finish this send: fail it instead of hanging.
        *out = Completion{false, 0, key_, send_.record};
        send_ = Operation{};
        return true;
      }
      write_edges_ = true;
    }
    return false;
  }
  *out = Completion{sent >= 0, sent > 0 ? static_cast<uint32_t>(sent) : 0u, key_, send_.record,
                    sent < 0 ? errno : 0};
  send_ = Operation{};
  return true;
}

AsyncSocket::IoStatus AsyncSocket::Receive(void* record, char* buffer, uint32_t length,
                                           int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ == kInvalidSocket || receive_.pending) {
    *error = fd_ == kInvalidSocket ? EBADF : EALREADY;
    return IoStatus::kFailed;
  }
  receive_ = Operation{true, record, buffer, length};
  if (readable_) {
    Completion done;
    if (TryReceiveLocked(&done)) {
      if (!done.ok) {
        // Failed at once: no completion, as for any immediate failure.
        *error = done.error;
        return IoStatus::kFailed;
      }
      // Data (or the peer's close) is there already: it still completes through the port.
      port_->PostCompletion(done);
    }
  }
  return IoStatus::kPending;
}

AsyncSocket::IoStatus AsyncSocket::Send(void* record, const char* buffer, uint32_t length,
                                        uint32_t* bytes, int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ == kInvalidSocket || send_.pending) {
    *error = fd_ == kInvalidSocket ? EBADF : EALREADY;
    return IoStatus::kFailed;
  }
  send_ = Operation{true, record, const_cast<char*>(buffer), length};
  if (!writable_) return IoStatus::kPending;  // the next edge sends it
  Completion done;
  if (!TrySendLocked(&done)) return IoStatus::kPending;
  if (!done.ok) {
    *error = done.error != 0 ? done.error : EIO;
    return IoStatus::kFailed;
  }
  if (done.bytes == 0) {  // nothing taken: report it like a send that moved 0 bytes
    port_->PostCompletion(done);
    return IoStatus::kPending;
  }
  *bytes = done.bytes;
  return IoStatus::kCompleted;
}

int AsyncSocket::OnEvents(uint32_t events, Completion out[2]) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A late event of a socket that was closed (or replaced) finds nothing to do.
  if (fd_ == kInvalidSocket) return 0;
  const bool trouble = (events & (EPOLLERR | EPOLLHUP)) != 0;
  if (trouble || (events & EPOLLRDHUP) != 0) peer_closed_ = true;
  if (trouble || (events & (EPOLLIN | EPOLLRDHUP)) != 0) readable_ = true;
  if (trouble || (events & EPOLLOUT) != 0) writable_ = true;
  int count = 0;
  if (receive_.pending && readable_ && TryReceiveLocked(&out[count])) ++count;
  if (send_.pending && writable_ && TrySendLocked(&out[count])) ++count;
  return count;
}

void AsyncSocket::CloseAbortive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ == kInvalidSocket) return;
  epoll_ctl(port_->epoll_fd_, EPOLL_CTL_DEL, fd_, nullptr);
  Socket::CloseAbortive(fd_);
  fd_ = kInvalidSocket;
  // Like an aborted overlapped operation: each pending one completes with failure.
  if (receive_.pending) port_->PostCompletion(Completion{false, 0, key_, receive_.record});
  if (send_.pending) port_->PostCompletion(Completion{false, 0, key_, send_.record});
  receive_ = Operation{};
  send_ = Operation{};
}

}  // namespace platform
