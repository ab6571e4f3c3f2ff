// IPv4 TCP socket calls: listening, blocking accept and connect, abortive
// close, and blocking send/receive for tools and tests. Addresses and ports
// are given as the network layer keeps them: the address in network byte
// order in a uint32_t, the port in host order. Safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

class Socket {
 public:
  // A listening socket bound to address:port (port 0: any free port), or
  // kInvalidSocket with *error set. With SO_REUSEADDR, so that a restart is
  // not refused while connections of a killed predecessor sit in TIME-WAIT
  // on the port; a port another socket listens on still fails (EADDRINUSE).
  static SocketHandle Listen(uint32_t address, uint16_t port, int backlog, int* error);
  // Blocks until a connection arrives. kInvalidSocket when the listener was
  // shut down (WakeAccept) or closed; *error then holds the reason.
  static SocketHandle Accept(SocketHandle listener, uint32_t* peer_address, uint16_t* peer_port,
                             int* error);
  // The longest accept queue the kernel grants a listener
  // (net.core.somaxconn); 0 when unknown.
  static int ListenBacklogLimit();
  // A descriptor held in reserve (on /dev/null), or kInvalidSocket.
  static SocketHandle OpenSpareDescriptor();
  // For a listener whose Accept failed for want of descriptors: waits up to
  // wait_ms for a connection in its queue. When one is there it is accepted
  // as Accept does if a descriptor is free by now (the answer, *refused
  // false); otherwise the spare is given up for a moment to take it and
  // close it at once, abortively, so the client learns at once instead of
  // hanging in the backlog, and then taken back (*refused true). Never waits
  // in the accept itself. kInvalidSocket when nothing was accepted; *spare
  // is kInvalidSocket afterwards when the spare could not be taken back.
  static SocketHandle AcceptOrRefuseWithSpare(SocketHandle listener, SocketHandle* spare,
                                              uint32_t wait_ms, uint32_t* peer_address,
                                              bool* refused);
  // Wakes a thread blocked in Accept on this listener (close alone does not on Linux).
  static void WakeAccept(SocketHandle listener);
  // Blocking connect (the system's connect time-out); kInvalidSocket with
  // *error on failure. *socket_failed (optional) tells whether the socket
  // itself could not be created. With `cancel`, the wait for the peer looks
  // at the flag every 100 ms and gives up with ECANCELED once it is set, so
  // a thread that must stop is not held for the whole time-out.
  static SocketHandle Connect(uint32_t address, uint16_t port, int* error,
                              bool* socket_failed = nullptr,
                              const std::atomic<bool>* cancel = nullptr);
  // Connect from a chosen local address: the socket is bound to
  // local_address first, so the peer sees the connection come from it (one
  // of the 127.0.0.0/8 addresses, for a peer that checks where its
  // connections come from). The port is chosen by the connect, which may
  // reuse one that connections to other peers hold. A bind failure
  // (EADDRNOTAVAIL for an address this host does not have) answers
  // kInvalidSocket with *error set.
  static SocketHandle ConnectFrom(uint32_t local_address, uint32_t address, uint16_t port,
                                  int* error, const std::atomic<bool>* cancel = nullptr);

  // Starts a connect without waiting for it, from `local_address` (0: the
  // kernel's choice; the port is chosen as for ConnectFrom): a non-blocking
  // socket whose handshake goes on in the kernel, which retransmits its
  // connection request as for a blocking connect. A send or receive waits
  // (EAGAIN) until it is connected; a refused or timed-out connect shows as
  // that error on the socket's first send or receive. kInvalidSocket with
  // *error when the connect could not even be started.
  static SocketHandle StartConnect(uint32_t local_address, uint32_t address, uint16_t port,
                                   int* error);
  // The error pending on a socket (SO_ERROR, cleared by the call): how a
  // started connect ended once Poll reports the socket writable or failed;
  // 0 when it is connected.
  static int TakePendingError(SocketHandle socket);

  // Linger on with time-out 0, then close: the peer sees a reset, not a FIN.
  static void CloseAbortive(SocketHandle socket);
  static void Close(SocketHandle socket);
  static bool SetNonBlocking(SocketHandle socket);
  static bool SetNoDelay(SocketHandle socket);

  // The local port of a bound socket (0 on failure).
  static uint16_t LocalPort(SocketHandle socket);

  // Blocking helpers for peer simulators and tests. SendAll writes every byte
  // (false on error); Receive returns the count read, 0 at end of stream, -1 on
  // error (a reset among them), kReceiveTimedOut when timeout_ms (0: none)
  // passed without data.
  static constexpr long kReceiveTimedOut = -2;
  static bool SendAll(SocketHandle socket, const void* data, size_t length);
  static long Receive(SocketHandle socket, void* buffer, size_t length, uint32_t timeout_ms);
  // Graceful close of the sending side.
  static void ShutdownSend(SocketHandle socket);
  // Everything the peer sends until it closes (or resets), or until
  // timeout_ms (real time) passed, whichever comes first.
  static std::string ReceiveUntilClosed(SocketHandle socket, uint32_t timeout_ms);

  // Nonblocking transfers for a thread that multiplexes its sockets with
  // Poll: the count moved, 0 at end of stream (receive only), -1 on error,
  // kWouldBlock when the socket has nothing to give or no room now. A send
  // never raises SIGPIPE.
  static constexpr long kWouldBlock = -3;
  static long ReceiveNow(SocketHandle socket, void* buffer, size_t length);
  static long SendNow(SocketHandle socket, const void* data, size_t length);
  // A nonblocking listener's next connection, already nonblocking, or
  // kInvalidSocket (*error EAGAIN when none waits).
  static SocketHandle AcceptNow(SocketHandle listener, int* error);

  // One socket of a Poll: what the caller waits for, and what came.
  struct PollEntry {
    SocketHandle socket = kInvalidSocket;
    bool want_read = false;
    bool want_write = false;
    bool readable = false;  // also set on end of stream, so a read sees it
    bool writable = false;
    bool failed = false;    // error or hang-up
  };
  // Waits up to timeout_ms (0: do not wait) until one entry is ready.
  // Returns the count of ready entries, 0 on time-out, -1 on error.
  static int Poll(PollEntry* entries, size_t count, uint32_t timeout_ms);

  // The system's text for an error number of these calls ("Address already in use").
  static std::string ErrorText(int error);
  // Whether `error` (of Accept) says this process or the system has no free descriptor.
  static bool IsOutOfDescriptors(int error);

  // Dotted text to address; 0xFFFFFFFF (INADDR_NONE) when the text is not an address.
  static uint32_t AddressFromText(const char* text);
};

}  // namespace platform
