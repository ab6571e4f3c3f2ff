#include "framework/platform/CompletionPort.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "framework/platform/AsyncSocket.h"
#include "framework/platform/Clock.h"

namespace platform {
namespace {

// epoll user data of the port's own descriptors; sockets use their AsyncSocket address.
char g_posted_marker;
char g_closed_marker;

bool Watch(int epoll_fd, int fd, void* marker) {
  epoll_event event{};
  event.events = EPOLLIN;  // level-triggered: stays ready while counts remain
  event.data.ptr = marker;
  return epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

CompletionPort::CompletionPort()
    : epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
      posted_fd_(eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC)),
      closed_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!ok() || !Watch(epoll_fd_, posted_fd_, &g_posted_marker) ||
      !Watch(epoll_fd_, closed_fd_, &g_closed_marker)) {
    Close();
    if (epoll_fd_ >= 0) close(epoll_fd_);
    epoll_fd_ = -1;
  }
}

CompletionPort::~CompletionPort() {
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (posted_fd_ >= 0) close(posted_fd_);
  if (closed_fd_ >= 0) close(closed_fd_);
}

bool CompletionPort::Post(uint32_t bytes, uint32_t key, void* record) {
  if (!ok()) return false;
  PostCompletion(Completion{true, bytes, key, record});
  return true;
}

void CompletionPort::PostCompletion(const Completion& completion) {
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    posted_.push_back(completion);
  }
  posted_count_.fetch_add(1, std::memory_order_release);
  // The count follows the entry, so a waiter that takes a count finds one.
  const uint64_t one = 1;
  while (write(posted_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool CompletionPort::TakePosted(Completion* out) {
  // Nothing posted: skip the descriptor read (the common case between sockets).
  if (posted_count_.load(std::memory_order_acquire) <= 0) return false;
  uint64_t count = 0;
  ssize_t got;
  do {
    got = read(posted_fd_, &count, sizeof count);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof count)) return false;
  std::lock_guard<std::mutex> lock(posted_mutex_);
  *out = posted_.front();
  posted_.pop_front();
  posted_count_.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

bool CompletionPort::TakeReadySocket(AsyncSocket** socket, uint32_t* events) {
  std::lock_guard<std::mutex> lock(posted_mutex_);
  if (ready_.empty()) return false;
  *socket = ready_.front().socket;
  *events = ready_.front().events;
  ready_.pop_front();
  return true;
}

Completion CompletionPort::Dequeue(uint32_t timeout_ms) {
  if (epoll_fd_ < 0) return Completion{};
  const int wait_ms = timeout_ms == kInfinite ? -1 : static_cast<int>(timeout_ms);
  constexpr int kBatch = 32;
  for (;;) {
    Completion completion;
    if (TakePosted(&completion)) return completion;

    AsyncSocket* socket = nullptr;
    uint32_t events = 0;
    if (!TakeReadySocket(&socket, &events)) {
      epoll_event batch[kBatch];
      const int ready = epoll_wait(epoll_fd_, batch, kBatch, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return Completion{};
      }
      if (ready == 0) return Completion{};  // time-out
      bool closed = false;
      {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        for (int i = 0; i < ready; ++i) {
          void* tag = batch[i].data.ptr;
          if (tag == &g_closed_marker) {
            closed = true;
          } else if (tag != &g_posted_marker) {
            ready_.push_back({static_cast<AsyncSocket*>(tag), batch[i].events});
          }
        }
      }
      if (closed) return Completion{};
      continue;  // posted completions first, then the fetched sockets
    }

    Completion produced[2];
    const int count = socket->OnEvents(events, produced);
    if (count == 0) continue;
    if (count == 2) PostCompletion(produced[1]);
    return produced[0];
  }
}

void CompletionPort::Close() {
  if (closed_fd_ < 0) return;
  const uint64_t one = 1;
  while (write(closed_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
