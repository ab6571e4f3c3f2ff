/*
 * Wraps the kernel's IPv4 stream socket calls as static functions that keep no state of their own;
 * the caller owns every descriptor returned and closes it. Failures come back as errno values or
 * negative codes, and calls interrupted by a signal are mostly retried inside. Blocking connects
 * share one routine that can wait in slices to watch a cancel flag, while a started connect is
 * finished by the caller through Poll and then TakePendingError. The calls ending in Now never
 * wait on the data or the queue, and pair with Poll in a multiplexing thread.
 */
#include "framework/platform/Socket.h"

#include "framework/platform/Clock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// Only the port is converted: the address is already in network byte order, and swapping it again
// would reverse its bytes.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

}  // namespace

SocketHandle Socket::Listen(uint32_t address, uint16_t port, int backlog, int* error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return kInvalidSocket;
  }
  // Allowed only for a port no socket listens on: sockets of a killed
  // predecessor in TIME-WAIT would otherwise refuse a restart for a minute.
  const int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in sa = MakeAddress(address, port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
    *error = errno;
    // The error is stored before this close, which may overwrite errno.
    close(fd);
    return kInvalidSocket;
  }
  *error = 0;
  return fd;
}

SocketHandle Socket::Accept(SocketHandle listener, uint32_t* peer_address, uint16_t* peer_port,
                            int* error) {
  for (;;) {
    sockaddr_in sa{};
    // Set again on each turn, because accept4 overwrites it with the size of the address it
    // stored.
    socklen_t length = sizeof sa;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
    if (fd >= 0) {
      if (peer_address != nullptr) *peer_address = sa.sin_addr.s_addr;
      if (peer_port != nullptr) *peer_port = ntohs(sa.sin_port);
      *error = 0;
      return fd;
    }
    // A connection reset before it was accepted is not the listener's failure.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    *error = errno;
    return kInvalidSocket;
  }
}

int Socket::ListenBacklogLimit() {
  const int fd = open("/proc/sys/net/core/somaxconn", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Zero filling and reading one byte less than the size keep the text terminated for atoi, which
  // stops at the newline: "4096\n" gives 4096.
  char text[32] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  return got > 0 ? std::atoi(text) : 0;
}

SocketHandle Socket::OpenSpareDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

SocketHandle Socket::AcceptOrRefuseWithSpare(SocketHandle listener, SocketHandle* spare,
                                             uint32_t wait_ms, uint32_t* peer_address,
                                             bool* refused) {
  *refused = false;
  pollfd waiting{listener, POLLIN, 0};
  const int ready = poll(&waiting, 1, static_cast<int>(wait_ms));
  if (ready <= 0 || (waiting.revents & POLLIN) == 0) return kInvalidSocket;
  // Nonblocking for these accepts: the connection seen may be gone again.
  const int flags = fcntl(listener, F_GETFL);
  // The flag belongs to the open listener, not to this call, so each exit below puts the earlier
  // flags back; Accept relies on a blocking listener to wait.
  fcntl(listener, F_SETFL, flags | O_NONBLOCK);
  // Retries only interruptions and connections that died in the queue. An emptied queue ends the
  // loop with EAGAIN, which is no shortage of descriptors and so leaves the spare alone.
  const auto accept_one = [&](sockaddr_in* sa) {
    socklen_t length = sizeof *sa;
    int fd = -1;
    do {
      fd = accept4(listener, reinterpret_cast<sockaddr*>(sa), &length, SOCK_CLOEXEC);
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    return fd;
  };
  sockaddr_in sa{};
  int fd = accept_one(&sa);
  if (fd >= 0) {
    fcntl(listener, F_SETFL, flags);
    if (peer_address != nullptr) *peer_address = sa.sin_addr.s_addr;
    return fd;
  }
  if (IsOutOfDescriptors(errno) && *spare != kInvalidSocket) {
    // The order matters: closing the spare frees the one descriptor that the accept needs, and
    // closing the accepted connection frees it again for reopening the spare. If another thread
    // takes the freed descriptor first, the accept fails and *refused stays false.
    close(*spare);
    *spare = kInvalidSocket;
    fd = accept_one(&sa);
    if (fd >= 0) {
      CloseAbortive(fd);
      *refused = true;
    }
    *spare = OpenSpareDescriptor();
  }
  fcntl(listener, F_SETFL, flags);
  return kInvalidSocket;
}

std::string Socket::ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that may or may not be `buffer`.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::to_string(error);
}

bool Socket::IsOutOfDescriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

void Socket::WakeAccept(SocketHandle listener) {
  // On Linux, shutting down a listening socket makes a blocked accept4 return EINVAL, which Accept
  // does not retry. The descriptor stays open, so its owner still has to close it.
  if (listener != kInvalidSocket) shutdown(listener, SHUT_RDWR);
}

namespace {

// Binds a socket about to connect to a local address, leaving the port to
// the connect, which may reuse one that connections to other peers hold; a
// port chosen by bind must be free of all of them. False with errno set.
bool BindLocalAddress(int fd, uint32_t local_address) {
  const int no_port = 1;
  // The result is not checked: if the option is not supported, bind picks a port itself and the
  // connect can still go ahead.
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &no_port, sizeof no_port);
  sockaddr_in local = MakeAddress(local_address, 0);
  return bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Connect and ConnectFrom: `local_address` null leaves the choice of the
// local address to the kernel.
SocketHandle ConnectImpl(const uint32_t* local_address, uint32_t address, uint16_t port,
                         int* error, bool* socket_failed, const std::atomic<bool>* cancel) {
  if (socket_failed != nullptr) *socket_failed = false;
  // With a cancel flag the socket starts non-blocking, so connect returns EINPROGRESS at once and
  // the waiting happens in the poll loop, where the flag can be seen.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (cancel != nullptr ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) {
    *error = errno;
    if (socket_failed != nullptr) *socket_failed = true;
    return kInvalidSocket;
  }
  // The reason is passed by value, so errno is captured before close can change it.
  const auto fail = [&](int reason) {
    *error = reason;
    close(fd);
    return kInvalidSocket;
  };
  if (local_address != nullptr && !BindLocalAddress(fd, *local_address)) return fail(errno);
  sockaddr_in sa = MakeAddress(address, port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    // An interrupted connect goes on in the background, like a non-blocking
    // one: wait for its outcome instead of starting it again.
    if (errno != EINPROGRESS && errno != EINTR) return fail(errno);
    pollfd wait{fd, POLLOUT, 0};
    for (;;) {
      if (cancel != nullptr && cancel->load(std::memory_order_acquire)) return fail(ECANCELED);
      // A time-out answers 0 and goes round to look at the flag again, so cancelling takes effect
      // within about 100 ms. Without a flag, the poll waits until the kernel settles the connect.
      const int ready = poll(&wait, 1, cancel != nullptr ? 100 : -1);
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return fail(errno);
    }
    // Becoming writable only means that the attempt has ended. SO_ERROR tells how: 0 when
    // connected, otherwise the reason, such as ECONNREFUSED.
    int outcome = 0;
    socklen_t size = sizeof outcome;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) return fail(errno);
    if (outcome != 0) return fail(outcome);
  }
  // Callers get a blocking socket either way.
  if (cancel != nullptr) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *error = 0;
  return fd;
}

}  // namespace

SocketHandle Socket::Connect(uint32_t address, uint16_t port, int* error, bool* socket_failed,
                             const std::atomic<bool>* cancel) {
  return ConnectImpl(nullptr, address, port, error, socket_failed, cancel);
}

SocketHandle Socket::ConnectFrom(uint32_t local_address, uint32_t address, uint16_t port,
                                 int* error, const std::atomic<bool>* cancel) {
  return ConnectImpl(&local_address, address, port, error, nullptr, cancel);
}

SocketHandle Socket::StartConnect(uint32_t local_address, uint32_t address, uint16_t port,
                                  int* error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = errno;
    return kInvalidSocket;
  }
  sockaddr_in sa = MakeAddress(address, port);
  // Address 0 skips the bind. EINPROGRESS counts as started, and so does a connect that completes
  // at once; the caller gets the same non-blocking socket in both cases.
  if ((local_address != 0 && !BindLocalAddress(fd, local_address)) ||
      (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)) {
    *error = errno;
    close(fd);
    return kInvalidSocket;
  }
  *error = 0;
  return fd;
}

int Socket::TakePendingError(SocketHandle socket) {
  int outcome = 0;
  socklen_t size = sizeof outcome;
  // When the query itself fails, its own errno is returned, so a bad descriptor is not mistaken
  // for a connected socket.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) return errno;
  return outcome;
}

void Socket::CloseAbortive(SocketHandle socket) {
  if (socket == kInvalidSocket) return;
  // The fields are "on" and "0 seconds": close then discards unsent data and resets the connection
  // instead of finishing it in the background.
  linger option{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  close(socket);
}

void Socket::Close(SocketHandle socket) {
  if (socket != kInvalidSocket) close(socket);
}

bool Socket::SetNonBlocking(SocketHandle socket) {
  const int flags = fcntl(socket, F_GETFL, 0);
  // The old flags are kept by adding to them; a failed read (-1) is stopped here, as it would
  // otherwise be written back as every flag set.
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool Socket::SetNoDelay(SocketHandle socket) {
  const int on = 1;
  // Turns off Nagle's algorithm, so small writes are not held back until earlier data is
  // acknowledged.
  return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

uint16_t Socket::LocalPort(SocketHandle socket) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  // This is how a caller learns which port Listen was given when it asked for port 0.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool Socket::SendAll(SocketHandle socket, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Reached on a non-blocking socket whose send buffer is full. The poll result is not
        // needed, since the next send shows whether there is room or an error.
        pollfd fd{socket, POLLOUT, 0};
        poll(&fd, 1, 1000);
        continue;
      }
      return false;
    }
    // The kernel may take only part: if 4000 of 10000 bytes go, the next turn sends the remaining
    // 6000 from the new position.
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

long Socket::Receive(SocketHandle socket, void* buffer, size_t length, uint32_t timeout_ms) {
  // With timeout_ms 0 the poll is skipped and recv waits as the socket's own mode dictates. A
  // hang-up or error also ends the poll, and recv then reports it.
  if (timeout_ms > 0) {
    pollfd fd{socket, POLLIN, 0};
    int ready;
    do {
      // An interrupted poll starts again with the full time-out.
      ready = poll(&fd, 1, static_cast<int>(timeout_ms));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return kReceiveTimedOut;
    if (ready < 0) return -1;
  }
  for (;;) {
    const ssize_t got = recv(socket, buffer, length, 0);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

void Socket::ShutdownSend(SocketHandle socket) { shutdown(socket, SHUT_WR); }

std::string Socket::ReceiveUntilClosed(SocketHandle socket, uint32_t timeout_ms) {
  std::string text;
  char buffer[8192];
  // The sum may wrap, but the signed difference below stays right: from 0xFFFFFF00 with 512 ms the
  // end is 0x100, and at tick 0x50 there are 176 ms left. The loop stops at 0 because Receive
  // would take a 0 as no time limit.
  const uint32_t until = timeGetTime() + timeout_ms;
  for (int32_t left = static_cast<int32_t>(timeout_ms); left > 0;
       left = static_cast<int32_t>(until - timeGetTime())) {
    const long got = Receive(socket, buffer, sizeof buffer, static_cast<uint32_t>(left));
    if (got <= 0) break;  // closed, reset or timed out
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

long Socket::ReceiveNow(SocketHandle socket, void* buffer, size_t length) {
  for (;;) {
    // MSG_DONTWAIT applies to this call alone, so it does not wait even on a socket left in
    // blocking mode.
    const ssize_t got = recv(socket, buffer, length, MSG_DONTWAIT);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
  }
}

long Socket::SendNow(SocketHandle socket, const void* data, size_t length) {
  for (;;) {
    const ssize_t sent = send(socket, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    // The count may be less than length; the caller keeps the rest and sends it once Poll reports
    // room.
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
  }
}

SocketHandle Socket::AcceptNow(SocketHandle listener, int* error) {
  for (;;) {
    // SOCK_NONBLOCK applies to the new connection only. Whether this call waits depends on the
    // listener's own mode, so the listener must already be non-blocking.
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      *error = 0;
      return fd;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    *error = errno == EWOULDBLOCK ? EAGAIN : errno;
    return kInvalidSocket;
  }
}

int Socket::Poll(PollEntry* entries, size_t count, uint32_t timeout_ms) {
  constexpr size_t kOnStack = 64;
  pollfd on_stack[kOnStack];
  std::unique_ptr<pollfd[]> on_heap;
  pollfd* fds = on_stack;
  // Up to 64 entries need no allocation; the heap array lives until the function returns.
  if (count > kOnStack) {
    on_heap = std::make_unique<pollfd[]>(count);
    fds = on_heap.get();
  }
  for (size_t i = 0; i < count; ++i) {
    const short events = static_cast<short>((entries[i].want_read ? POLLIN : 0) |
                                            (entries[i].want_write ? POLLOUT : 0));
    // An entry that wants neither direction can still report failure, and poll skips a negative
    // descriptor, so kInvalidSocket entries come back with no flag set.
    fds[i] = pollfd{entries[i].socket, events, 0};
  }
  int ready;
  do {
    ready = poll(fds, count, static_cast<int>(timeout_ms));
  } while (ready < 0 && errno == EINTR);
  for (size_t i = 0; i < count; ++i) {
    // After a time-out or an error all three result flags are cleared, so none remains from an
    // earlier call.
    const short got = ready > 0 ? fds[i].revents : 0;
    // One event can set several flags: POLLHUP alone gives readable and failed, which lets a
    // caller drain what remains before closing.
    entries[i].readable = (got & (POLLIN | POLLHUP)) != 0;
    entries[i].writable = (got & POLLOUT) != 0;
    entries[i].failed = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
  return ready;
}

uint32_t Socket::AddressFromText(const char* text) {
  in_addr address{};
  if (text == nullptr || inet_aton(text, &address) == 0) return INADDR_NONE;
  return address.s_addr;
}

}  // namespace platform
