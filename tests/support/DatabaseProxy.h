// A TCP relay between a server under test and the database cluster, so that
// a test can take "the database" away from that one server and give it back
// without touching the cluster other tests use. Owned by the test's thread;
// its own threads accept and relay. Cut() breaks every relayed connection and
// closes new ones at once until Resume(). CutAt() sets a one-shot trap that
// breaks the connection of one call, before the database sees it or after
// the database answered it, so that the answer never arrives.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/Socket.h"

class DatabaseProxy {
 public:
  static constexpr uint32_t kLoopback = 0x0100007F;

  // What a trap set by CutAt takes from the call it catches.
  enum class Loss {
    kRequest,  // the call itself: the database never sees it
    kReply,    // its answer: the database runs (and commits) it, the answer is dropped
  };

  DatabaseProxy() = default;
  ~DatabaseProxy() { Stop(); }
  DatabaseProxy(const DatabaseProxy&) = delete;
  DatabaseProxy& operator=(const DatabaseProxy&) = delete;

  // Listens on a free loopback port and relays to 127.0.0.1:target_port.
  bool Start(uint16_t target_port) {
    target_port_ = target_port;
    int error = 0;
    listener_ = platform::Socket::Listen(kLoopback, 0, 64, &error);
    if (listener_ == platform::kInvalidSocket) return false;
    port_ = platform::Socket::LocalPort(listener_);
    acceptor_ = std::thread([this] { Accept(); });
    return true;
  }
  uint16_t port() const { return port_; }

  // Starts relaying to the port of the ODBC file data source `dsn` and
  // writes `relayed`: the same data source with this relay's port. False
  // when the file names no port or the relay cannot listen.
  bool StartForDataSource(const std::string& dsn, const std::string& relayed) {
    uint16_t target = 0;
    std::string text;
    return ReadDataSource(dsn, &text, &target) && Start(target) &&
           RelayDataSource(dsn, relayed);
  }
  // Writes `relayed`: the data source `dsn`, which names the port this relay
  // goes to, with this relay's port. REQUIRES: started.
  bool RelayDataSource(const std::string& dsn, const std::string& relayed) const {
    uint16_t target = 0;
    std::string text;
    if (!ReadDataSource(dsn, &text, &target) || target != target_port_) return false;
    const size_t value_at = text.find("Port=") + 5;
    text.replace(value_at, std::to_string(target).size(), std::to_string(port_));
    std::ofstream out(relayed, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
  }

  // The database goes away: relayed connections break, new ones are closed.
  void Cut() {
    down_.store(true);
    std::vector<std::unique_ptr<Pair>> pairs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pairs.swap(pairs_);
    }
    for (auto& pair : pairs) pair->Break();
  }
  void Resume() { down_.store(false); }

  // Sets a trap for the next call whose bytes hold `marker` (the procedure's
  // name, as the driver sends the statement's text): that call loses what
  // `loss` says and its connection is cut. One call only; a new CutAt
  // replaces a trap that has not gone off.
  void CutAt(const std::string& marker, Loss loss) {
    std::lock_guard<std::mutex> lock(mutex_);
    trap_marker_ = marker;
    trap_loss_ = loss;
  }
  // How many traps went off.
  int cuts() const { return cuts_.load(); }

  void Stop() {
    if (listener_ == platform::kInvalidSocket) return;
    stopping_.store(true);
    platform::Socket::WakeAccept(listener_);
    if (acceptor_.joinable()) acceptor_.join();
    platform::Socket::Close(listener_);
    listener_ = platform::kInvalidSocket;
    Cut();
  }

 private:
  // One relayed connection: a thread per direction.
  struct Pair {
    platform::SocketHandle client;
    platform::SocketHandle server;
    std::thread up;
    std::thread down;
    // Set by the up thread before it forwards the bytes concerned; read by
    // the down thread, which sees the database's answer to them only later.
    std::atomic<bool> answer_lost{false};
    std::atomic<bool> encryption_asked{false};
    void Break() {
      // shutdown wakes the relaying threads; the descriptors are closed only
      // after they ended, so their numbers cannot be reused under them.
      platform::Socket::WakeAccept(client);
      platform::Socket::WakeAccept(server);
      if (up.joinable()) up.join();
      if (down.joinable()) down.join();
      platform::Socket::CloseAbortive(client);
      platform::Socket::CloseAbortive(server);
    }
  };

  static bool ReadDataSource(const std::string& dsn, std::string* text, uint16_t* port) {
    std::ifstream in(dsn);
    text->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t port_at = text->find("Port=");
    if (port_at == std::string::npos) return false;
    const size_t value_at = port_at + 5;
    const std::string value = text->substr(value_at, text->find('\n', value_at) - value_at);
    if (value.empty() || value.size() > 5 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *port = static_cast<uint16_t>(std::stoi(value));
    return true;
  }

  // Client to database, read as the protocol's messages: after the untyped
  // first ones (an encryption request, answered with one byte, and the
  // startup message) each is a type byte and a 32-bit length that counts
  // itself. A call is the trap's when the text of its Parse holds the marker,
  // or when it binds a statement prepared from such a text on this
  // connection earlier (the driver sends a prepared call's text only once).
  // The trap's call is dropped, or marks its answer to be dropped.
  void RelayUp(Pair* pair) {
    char buffer[16384];
    std::string message;  // the message being read, whole
    bool untyped = true;  // the startup messages have no type byte
    std::map<std::string, std::string> prepared;  // statement name -> text, on this connection
    for (;;) {
      const long got = platform::Socket::Receive(pair->client, buffer, sizeof buffer, 100);
      if (got == platform::Socket::kReceiveTimedOut) continue;
      if (got <= 0) break;
      bool caught = false;
      Loss loss = Loss::kReply;
      for (long i = 0; i < got; ++i) {
        message.push_back(buffer[i]);
        const size_t header = untyped ? 4 : 5;
        if (message.size() < header) continue;
        const unsigned char* length_at =
            reinterpret_cast<const unsigned char*>(message.data()) + header - 4;
        const uint32_t length = (uint32_t{length_at[0]} << 24) | (uint32_t{length_at[1]} << 16) |
                                (uint32_t{length_at[2]} << 8) | uint32_t{length_at[3]};
        if (message.size() < header - 4 + std::max<uint32_t>(length, 4)) continue;
        if (untyped) {
          // An SSL or GSS request (code 80877103, 80877104) comes before the startup.
          const bool encryption = length == 8 && static_cast<unsigned char>(message[4]) == 0x04 &&
                                  static_cast<unsigned char>(message[5]) == 0xD2 &&
                                  static_cast<unsigned char>(message[6]) == 0x16;
          if (encryption) {
            pair->encryption_asked.store(true);
          } else {
            untyped = false;
          }
        } else if (IsTrapCall(message, &prepared, &loss)) {
          caught = true;
        }
        message.clear();
      }
      if (caught) {
        if (loss == Loss::kRequest) {
          ++cuts_;
          break;
        }
        pair->answer_lost.store(true);
      }
      if (!platform::Socket::SendAll(pair->server, buffer, static_cast<size_t>(got))) break;
    }
    platform::Socket::WakeAccept(pair->client);
    platform::Socket::WakeAccept(pair->server);
  }

  // Whether the typed client message `message` makes the trap's call; the
  // trap is taken then. Parse ('P': statement name, text) of an unnamed
  // statement runs at once; a named one is noted in `prepared` and runs when
  // a Bind ('B': portal, statement) names it.
  bool IsTrapCall(const std::string& message, std::map<std::string, std::string>* prepared,
                  Loss* loss) {
    const char type = message[0];
    const size_t body = 5;
    std::string text;
    if (type == 'P') {
      const size_t name_end = message.find('\0', body);
      if (name_end == std::string::npos) return false;
      const std::string name = message.substr(body, name_end - body);
      const size_t text_end = message.find('\0', name_end + 1);
      text = message.substr(name_end + 1, text_end - name_end - 1);
      if (!name.empty()) {
        (*prepared)[name] = text;
        return false;
      }
    } else if (type == 'Q') {
      text = message.substr(body);
    } else if (type == 'B') {
      const size_t portal_end = message.find('\0', body);
      if (portal_end == std::string::npos) return false;
      const size_t name_end = message.find('\0', portal_end + 1);
      const auto found = prepared->find(message.substr(portal_end + 1, name_end - portal_end - 1));
      if (found == prepared->end()) return false;
      text = found->second;
    } else {
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (trap_marker_.empty() || text.find(trap_marker_) == std::string::npos) return false;
    trap_marker_.clear();
    *loss = trap_loss_;
    return true;
  }

  // Database to client, read as the protocol's messages (a type byte and a
  // 32-bit length that counts itself): once a call's answer is to be lost,
  // the bytes that complete it (CommandComplete, or ErrorResponse) are
  // dropped and the connection cut.
  void RelayDown(Pair* pair) {
    char buffer[16384];
    unsigned char header[5];
    size_t header_have = 0;
    uint64_t body_left = 0;
    bool first = true;
    for (;;) {
      const long got = platform::Socket::Receive(pair->server, buffer, sizeof buffer, 100);
      if (got == platform::Socket::kReceiveTimedOut) continue;
      if (got <= 0) break;
      size_t at = 0;
      if (first) {
        first = false;
        // The one-byte answer to an encryption request is no message.
        if (pair->encryption_asked.load() && (buffer[0] == 'N' || buffer[0] == 'S')) at = 1;
      }
      bool completes = false;
      while (at < static_cast<size_t>(got)) {
        if (body_left > 0) {
          const size_t take =
              static_cast<size_t>(std::min<uint64_t>(body_left, static_cast<size_t>(got) - at));
          at += take;
          body_left -= take;
          continue;
        }
        header[header_have++] = static_cast<unsigned char>(buffer[at++]);
        if (header_have < sizeof header) continue;
        header_have = 0;
        const uint32_t length = (uint32_t{header[1]} << 24) | (uint32_t{header[2]} << 16) |
                                (uint32_t{header[3]} << 8) | uint32_t{header[4]};
        body_left = length >= 4 ? length - 4 : 0;
        if (header[0] == 'C' || header[0] == 'E') completes = true;
      }
      if (completes && pair->answer_lost.load()) {
        ++cuts_;
        break;
      }
      if (!platform::Socket::SendAll(pair->client, buffer, static_cast<size_t>(got))) break;
    }
    platform::Socket::WakeAccept(pair->client);
    platform::Socket::WakeAccept(pair->server);
  }

  void Accept() {
    while (!stopping_.load()) {
      int error = 0;
      const platform::SocketHandle client =
          platform::Socket::Accept(listener_, nullptr, nullptr, &error);
      if (client == platform::kInvalidSocket) continue;
      if (down_.load()) {
        platform::Socket::CloseAbortive(client);
        continue;
      }
      const platform::SocketHandle server = platform::Socket::Connect(kLoopback, target_port_, &error);
      if (server == platform::kInvalidSocket) {
        platform::Socket::CloseAbortive(client);
        continue;
      }
      auto pair = std::make_unique<Pair>();
      pair->client = client;
      pair->server = server;
      Pair* raw = pair.get();
      pair->up = std::thread(&DatabaseProxy::RelayUp, this, raw);
      pair->down = std::thread(&DatabaseProxy::RelayDown, this, raw);
      std::lock_guard<std::mutex> lock(mutex_);
      pairs_.push_back(std::move(pair));
    }
  }

  uint16_t target_port_ = 0;
  uint16_t port_ = 0;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  std::atomic<bool> down_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> cuts_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  // Guarded by mutex_:
  std::vector<std::unique_ptr<Pair>> pairs_;
  std::string trap_marker_;
  Loss trap_loss_ = Loss::kReply;
};
