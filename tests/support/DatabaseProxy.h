// A TCP relay between a server under test and the database cluster, so that
// a test can take "the database" away from that one server and give it back
// without touching the cluster other tests use. Owned by the test's thread;
// its own threads accept and relay. Cut() breaks every relayed connection and
// closes new ones at once until Resume().
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/Socket.h"

class DatabaseProxy {
 public:
  static constexpr uint32_t kLoopback = 0x0100007F;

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
    std::ifstream in(dsn);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t port_at = text.find("Port=");
    if (port_at == std::string::npos) return false;
    const size_t value_at = port_at + 5;
    const size_t port_end = text.find('\n', value_at);
    const std::string value = text.substr(value_at, port_end - value_at);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    if (!Start(static_cast<uint16_t>(std::stoi(value)))) return false;
    text.replace(value_at, value.size(), std::to_string(port_));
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

  static void Relay(platform::SocketHandle from, platform::SocketHandle to) {
    char buffer[16384];
    for (;;) {
      const long got = platform::Socket::Receive(from, buffer, sizeof buffer, 100);
      if (got == platform::Socket::kReceiveTimedOut) continue;
      if (got <= 0 || !platform::Socket::SendAll(to, buffer, static_cast<size_t>(got))) break;
    }
    platform::Socket::WakeAccept(to);  // the other direction ends too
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
      pair->up = std::thread(&DatabaseProxy::Relay, client, server);
      pair->down = std::thread(&DatabaseProxy::Relay, server, client);
      std::lock_guard<std::mutex> lock(mutex_);
      pairs_.push_back(std::move(pair));
    }
  }

  uint16_t target_port_ = 0;
  uint16_t port_ = 0;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  std::atomic<bool> down_{false};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  // Guarded by mutex_:
  std::vector<std::unique_ptr<Pair>> pairs_;
};
