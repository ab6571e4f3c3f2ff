// The admin endpoint's HTTP/1.1 listener: GET requests only, one response
// per connection (then closed), served by its own thread "AdminHttp" that
// multiplexes the listener and a few connections with poll. Nothing a client
// does can hold it: a request head is cut at kMaxRequestBytes, a connection
// that has not been answered and drained within its deadline is closed, and
// connections beyond kMaxConnections are closed as soon as they are
// accepted. The handler runs on that thread and must not block. Start and
// Stop are called by the owning thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/NMetrics.h"
#include "framework/platform/Socket.h"
#include "framework/platform/Thread.h"

struct NAdminHttpResponse {
  int status = 200;  // 200, 404, 503, ...
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

class NAdminHttpServer {
 public:
  static constexpr size_t kMaxRequestBytes = 8192;
  static constexpr size_t kMaxConnections = 16;
  static constexpr uint32_t kDefaultDeadlineMs = 5000;

  // Answers a GET of `path` (the request target without its query).
  using Handler = std::function<NAdminHttpResponse(const std::string& path)>;

  // What the listener counted, for its own metrics.
  struct Counts {
    metrics::Counter requests;     // answered with the handler's response
    metrics::Counter rejected;     // answered 400/405/431 without the handler
    metrics::Counter timed_out;    // closed at their deadline
    metrics::Counter over_limit;   // closed at accept: too many connections
  };

  explicit NAdminHttpServer(Handler handler, uint32_t deadline_ms = kDefaultDeadlineMs);
  ~NAdminHttpServer();
  NAdminHttpServer(const NAdminHttpServer&) = delete;
  NAdminHttpServer& operator=(const NAdminHttpServer&) = delete;

  // Binds address:port (port 0: any free port) and starts the thread. False
  // with *error (the system's text) when the address cannot be bound.
  bool Start(uint32_t address, uint16_t port, std::string* error);
  // Ends the thread (within one poll interval) and closes every socket.
  void Stop();

  uint16_t port() const { return port_; }
  const Counts& counts() const { return counts_; }

  // The status line's reason phrase of the codes this listener sends.
  static const char* ReasonPhrase(int status);

 private:
  struct Connection {
    platform::SocketHandle socket = platform::kInvalidSocket;
    uint32_t deadline = 0;  // tick
    std::string request;
    std::string response;
    size_t sent = 0;
    bool answered = false;
  };

  int Run();
  void AcceptAll();
  // Reads what arrived and answers once the head is complete or too long.
  // False when the connection is done with.
  bool ReadRequest(Connection& connection);
  bool WriteResponse(Connection& connection);
  void Answer(Connection& connection, const NAdminHttpResponse& response);
  NAdminHttpResponse Respond(const std::string& head);

  Handler handler_;
  const uint32_t deadline_ms_;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  platform::Thread thread_;
  // The thread's own:
  std::vector<Connection> connections_;
  Counts counts_;
};
