/*
 * Answers small HTTP requests on one thread, giving each connection a single response before
 * closing it. Start opens the listener and launches Run, which polls it together with the open
 * connections. Received bytes go through ReadRequest and Respond to the handler, and Answer stores
 * the text that WriteResponse sends over as many passes as the socket needs. The handler runs on
 * this same thread, so a slow one holds up the other connections. The connection list has no lock:
 * Stop touches it after the thread has ended.
 */
#include "framework/network/NAdminHttpServer.h"

#include <cerrno>
#include <utility>

#include "framework/platform/Clock.h"

namespace {

// How often the thread looks at its stop flag and at the deadlines.
constexpr uint32_t kPollIntervalMs = 100;
// Connections beyond the limit are accepted only to be closed at once: a deep
// queue lets that happen at once instead of after the client's retries.
constexpr int kBacklog = 1024;

// The signed difference keeps the order right across the wrap of the tick: with now 0xFFFFFFFB and
// deadline 5 it is -10, so not passed. Equal values count as passed.
bool DeadlinePassed(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

}  // namespace

NAdminHttpServer::NAdminHttpServer(Handler handler, uint32_t deadline_ms)
    : handler_(std::move(handler)), deadline_ms_(deadline_ms) {}

NAdminHttpServer::~NAdminHttpServer() { Stop(); }

bool NAdminHttpServer::Start(uint32_t address, uint16_t port, std::string* error) {
  int code = 0;
  listener_ = platform::Socket::Listen(address, port, kBacklog, &code);
  if (listener_ == platform::kInvalidSocket) {
    *error = platform::Socket::ErrorText(code);
    return false;
  }
  platform::Socket::SetNonBlocking(listener_);
  // Read back from the socket, so that a request for port 0 yields the port the system chose.
  port_ = platform::Socket::LocalPort(listener_);
  // Cleared before the thread starts; a flag left set by an earlier Stop would end Run at once.
  stopping_.store(false);
  if (!thread_.Start("AdminHttp", [this] { return Run(); })) {
    *error = "the thread could not be started";
    platform::Socket::Close(listener_);
    listener_ = platform::kInvalidSocket;
    return false;
  }
  return true;
}

void NAdminHttpServer::Stop() {
  // A valid listener marks the server as started, which makes a second Stop, or the destructor
  // after Stop, do nothing.
  if (listener_ == platform::kInvalidSocket) return;
  stopping_.store(true);
  // Run notices the flag after its current pass, so this can take a poll interval plus any handler
  // call in progress.
  thread_.WaitForEnd(platform::kInfinite);
  thread_.Close();
  for (Connection& connection : connections_) platform::Socket::Close(connection.socket);
  connections_.clear();
  platform::Socket::Close(listener_);
  listener_ = platform::kInvalidSocket;
}

int NAdminHttpServer::Run() {
  std::vector<platform::Socket::PollEntry> entries;
  while (!stopping_.load(std::memory_order_relaxed)) {
    entries.clear();
    entries.push_back({listener_, true, false});
    for (const Connection& connection : connections_) {
      entries.push_back({connection.socket, !connection.answered, connection.answered});
    }
    platform::Socket::Poll(entries.data(), entries.size(), kPollIntervalMs);
    const uint32_t now = platform::timeGetTime();
    // Connections first: the indexes of the entries follow connections_.
    std::vector<Connection> kept;
    kept.reserve(connections_.size());
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& connection = connections_[i];
      const platform::Socket::PollEntry& entry = entries[i + 1];
      bool keep = true;
      if (!connection.answered && (entry.readable || entry.failed)) keep = ReadRequest(connection);
      // An answer made just now has sent nothing yet, so it is tried in this pass without waiting
      // for a poll to report the socket writable.
      if (keep && connection.answered && (entry.writable || entry.failed || connection.sent == 0)) {
        keep = WriteResponse(connection);
      }
      // The deadline is fixed at accept and covers both reading and writing, so a client that
      // trickles bytes cannot extend it.
      if (keep && DeadlinePassed(now, connection.deadline)) {
        counts_.timed_out.Add();
        keep = false;
      }
      if (keep) {
        kept.push_back(std::move(connection));
      } else {
        platform::Socket::CloseAbortive(connection.socket);
      }
    }
    connections_ = std::move(kept);
    if (entries[0].readable) AcceptAll();
  }
  return 0;
}

void NAdminHttpServer::AcceptAll() {
  for (;;) {
    int error = 0;
    const platform::SocketHandle socket = platform::Socket::AcceptNow(listener_, &error);
    if (socket == platform::kInvalidSocket) return;  // none waits, or out of descriptors
    if (connections_.size() >= kMaxConnections) {
      counts_.over_limit.Add();
      platform::Socket::CloseAbortive(socket);
      continue;
    }
    Connection connection;
    connection.socket = socket;
    connection.deadline = platform::timeGetTime() + deadline_ms_;
    connections_.push_back(std::move(connection));
  }
}

bool NAdminHttpServer::ReadRequest(Connection& connection) {
  char buffer[2048];
  for (;;) {
    const long got = platform::Socket::ReceiveNow(connection.socket, buffer, sizeof buffer);
    // The partial head stays in the connection and the next readable pass appends to it.
    if (got == platform::Socket::kWouldBlock) return true;
    if (got <= 0) return false;  // closed or failed before a whole request
    connection.request.append(buffer, static_cast<size_t>(got));
    const size_t end = connection.request.find("\r\n\r\n");
    // The limit includes the blank line's four bytes. A head that ends beyond it falls through to
    // the 431 answer, because the collected size is then over the limit too.
    if (end != std::string::npos && end + 4 <= kMaxRequestBytes) {
      // Drops the blank line and whatever followed it, so a request body is never looked at.
      connection.request.resize(end);
      Answer(connection, Respond(connection.request));
      return true;
    }
    if (connection.request.size() >= kMaxRequestBytes) {
      counts_.rejected.Add();
      Answer(connection, {431, "text/plain; charset=utf-8", "request head too large\n"});
      return true;
    }
  }
}

NAdminHttpResponse NAdminHttpServer::Respond(const std::string& head) {
  // Request line: METHOD SP target SP HTTP/1.x
  const std::string line = head.substr(0, head.find("\r\n"));
  const size_t first = line.find(' ');
  const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
  // For "GET /x HTTP/1.1" the blanks are at 3 and 6 and the size is 15, which is 6 + 9: exactly
  // one character may follow "HTTP/1.". A target containing a blank fails the version comparison.
  if (second == std::string::npos || line.compare(second + 1, 7, "HTTP/1.") != 0 ||
      line.size() != second + 9 || first == 0 || line[first + 1] != '/') {
    counts_.rejected.Add();
    return {400, "text/plain; charset=utf-8", "bad request\n"};
  }
  const std::string method = line.substr(0, first);
  if (method != "GET" && method != "HEAD") {
    counts_.rejected.Add();
    return {405, "text/plain; charset=utf-8", "only GET\n"};
  }
  std::string target = line.substr(first + 1, second - first - 1);
  // The handler gets the path without its query; with no '?' the whole target is kept.
  target = target.substr(0, target.find('?'));
  counts_.requests.Add();
  NAdminHttpResponse response = handler_(target);
  if (method == "HEAD") response.body.clear();
  return response;
}

void NAdminHttpServer::Answer(Connection& connection, const NAdminHttpResponse& response) {
  // From here Run polls the socket for writing instead of reading, so no second request is read.
  connection.answered = true;
  connection.request.clear();
  connection.request.shrink_to_fit();
  connection.response = "HTTP/1.1 " + std::to_string(response.status) + " " +
                        ReasonPhrase(response.status) + "\r\nContent-Type: " +
                        response.content_type +
                        "\r\nContent-Length: " + std::to_string(response.body.size()) +
                        "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + response.body;
  // HTTP requires a 405 to name the allowed methods; the header goes in right after the status
  // line.
  if (response.status == 405) connection.response.insert(connection.response.find("\r\n") + 2, "Allow: GET, HEAD\r\n");
}

bool NAdminHttpServer::WriteResponse(Connection& connection) {
  while (connection.sent < connection.response.size()) {
    const long sent = platform::Socket::SendNow(connection.socket,
                                                connection.response.data() + connection.sent,
                                                connection.response.size() - connection.sent);
    // The sent count keeps the position, so the next writable pass resumes with the first unsent
    // byte.
    if (sent == platform::Socket::kWouldBlock) return true;
    if (sent < 0) return false;
    connection.sent += static_cast<size_t>(sent);
  }
  // Everything is with the kernel: a graceful close lets it reach the client.
  platform::Socket::ShutdownSend(connection.socket);
  platform::Socket::Close(connection.socket);
  // False is returned after success as well as failure, and Run then calls CloseAbortive on the
  // stored socket. Clearing it keeps the closed handle, whose number the system may reuse, out of
  // that call.
  connection.socket = platform::kInvalidSocket;
  return false;
}

const char* NAdminHttpServer::ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    // A handler may return a status not listed here; the response still needs some phrase, and
    // clients go by the number.
    default:
      return "Status";
  }
}
