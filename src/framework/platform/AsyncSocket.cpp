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
  epoll_event event{};
  event.events = EPOLLONESHOT;  // registered disarmed; operations arm it
  event.data.ptr = this;
  if (epoll_ctl(port.epoll_fd_, EPOLL_CTL_ADD, socket, &event) != 0) return false;
  port_ = &port;
  fd_ = socket;
  key_ = key;
  receive_ = Operation{};
  send_ = Operation{};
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

void AsyncSocket::ArmLocked() {
  epoll_event event{};
  event.events = EPOLLONESHOT | EPOLLRDHUP;
  if (receive_.pending) event.events |= EPOLLIN;
  if (send_.pending) event.events |= EPOLLOUT;
  event.data.ptr = this;
  epoll_ctl(port_->epoll_fd_, EPOLL_CTL_MOD, fd_, &event);
}

AsyncSocket::IoStatus AsyncSocket::Receive(void* record, char* buffer, uint32_t length,
                                           int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ == kInvalidSocket || receive_.pending) {
    *error = fd_ == kInvalidSocket ? EBADF : EALREADY;
    return IoStatus::kFailed;
  }
  ssize_t got;
  do {
    got = recv(fd_, buffer, length, 0);
  } while (got < 0 && errno == EINTR);
  if (got >= 0) {
    // Data (or the peer's close) is there already: it still completes through the port.
    port_->PostCompletion(Completion{true, static_cast<uint32_t>(got), key_, record});
    return IoStatus::kPending;
  }
  if (!WouldBlock(errno)) {
    *error = errno;
    return IoStatus::kFailed;
  }
  receive_ = Operation{true, record, buffer, length};
  ArmLocked();
  return IoStatus::kPending;
}

AsyncSocket::IoStatus AsyncSocket::Send(void* record, const char* buffer, uint32_t length,
                                        int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ == kInvalidSocket || send_.pending) {
    *error = fd_ == kInvalidSocket ? EBADF : EALREADY;
    return IoStatus::kFailed;
  }
  ssize_t sent;
  do {
    sent = send(fd_, buffer, length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent >= 0) {
    port_->PostCompletion(Completion{true, static_cast<uint32_t>(sent), key_, record});
    return IoStatus::kPending;
  }
  if (!WouldBlock(errno)) {
    *error = errno;
    return IoStatus::kFailed;
  }
  send_ = Operation{true, record, const_cast<char*>(buffer), length};
  ArmLocked();
  return IoStatus::kPending;
}

int AsyncSocket::OnEvents(uint32_t events, Completion out[2]) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A late event of a socket that was closed (or replaced) finds nothing pending.
  if (fd_ == kInvalidSocket) return 0;
  int count = 0;
  const bool trouble = (events & (EPOLLERR | EPOLLHUP)) != 0;
  if (receive_.pending && (trouble || (events & (EPOLLIN | EPOLLRDHUP)) != 0)) {
    ssize_t got;
    do {
      got = recv(fd_, receive_.buffer, receive_.length, 0);
    } while (got < 0 && errno == EINTR);
    if (got >= 0 || !WouldBlock(errno)) {
      out[count++] = Completion{got >= 0, got > 0 ? static_cast<uint32_t>(got) : 0u, key_,
                                receive_.record};
      receive_ = Operation{};
    }
  }
  if (send_.pending && (trouble || (events & EPOLLOUT) != 0)) {
    ssize_t sent;
    do {
      sent = send(fd_, send_.buffer, send_.length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0 || !WouldBlock(errno)) {
      out[count++] = Completion{sent >= 0, sent > 0 ? static_cast<uint32_t>(sent) : 0u, key_,
                                send_.record};
      send_ = Operation{};
    }
  }
  if (receive_.pending || send_.pending) ArmLocked();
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
