// Loopback echo throughput: many connections send small framed packets that a
// handler echoes back, once through NNetworkMgr/NStreamObject (a drain thread
// echoes from the receive queues without the server's 10 ms pacing) and once
// through a plain single-threaded epoll echo loop written here, with the same
// client workload. Both echo what arrived since they last looked in one send.
// Prints packets per second for both and their ratio.
//
// The plain loop is the yardstick, so it talks to epoll directly on purpose.
#include <errno.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/NMessageMgr.h"
#include "framework/network/CUserServerPacketLengthMgr.h"
#include "framework/network/NDataTransferMgr.h"
#include "framework/network/NNetworkMgr.h"
#include "framework/network/NPacketHandler.h"
#include "framework/network/NServerStreamOperationPacketLength.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/platform/Socket.h"
#include "protocol/PacketLengths.h"

namespace {

using platform::Socket;
using platform::SocketHandle;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x0100007F;
constexpr int kPacketSize = 6;  // HEADER_CH_PING: id 0x0187 and a 4-byte account id

struct Options {
  int connections = 64;
  int burst = 16;  // packets in flight per connection
  int client_threads = 2;
  double seconds = 2.0;
  int runs = 5;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Clients: each thread owns a share of the connections and, round after
// round, sends a burst of pings on each and reads every echo back.
double RunClients(const Options& options, uint16_t port) {
  std::vector<SocketHandle> sockets;
  for (int i = 0; i < options.connections; ++i) {
    int error = 0;
    SocketHandle s = Socket::Connect(kLoopback, port, &error);
    if (s == platform::kInvalidSocket) {
      std::fprintf(stderr, "connect failed: %s\n", std::strerror(error));
      std::exit(1);
    }
    Socket::SetNoDelay(s);
    sockets.push_back(s);
  }
  std::atomic<long> packets{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < options.client_threads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t> burst(static_cast<size_t>(options.burst) * kPacketSize);
      for (int i = 0; i < options.burst; ++i) {
        const uint8_t ping[kPacketSize] = {0x87, 0x01, 1, 2, 3, 4};
        std::memcpy(&burst[static_cast<size_t>(i) * kPacketSize], ping, kPacketSize);
      }
      std::vector<uint8_t> echo(burst.size());
      while (!stop.load(std::memory_order_relaxed)) {
        for (size_t c = static_cast<size_t>(t); c < sockets.size();
             c += static_cast<size_t>(options.client_threads)) {
          if (!Socket::SendAll(sockets[c], burst.data(), burst.size())) std::exit(2);
        }
        for (size_t c = static_cast<size_t>(t); c < sockets.size();
             c += static_cast<size_t>(options.client_threads)) {
          size_t got = 0;
          while (got < echo.size()) {
            const long n = Socket::Receive(sockets[c], echo.data() + got, echo.size() - got, 10000);
            if (n <= 0) std::exit(3);
            got += static_cast<size_t>(n);
          }
          packets.fetch_add(options.burst, std::memory_order_relaxed);
        }
      }
    });
  }
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  const long before_stop = packets.load();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  stop.store(true);
  for (auto& thread : threads) thread.join();
  for (SocketHandle s : sockets) Socket::Close(s);
  return static_cast<double>(before_stop) / elapsed;
}

// ---- ours: NNetworkMgr + NStreamObject, drained by one thread ----

class EchoHandler : public NPacketHandler {
 public:
  int32_t GetOwnerID() override { return 0; }

 protected:
  void Dispatch(int32_t, int32_t, const uint8_t*) override {}
  void RequestDisconnect(const char*, int32_t) override {}
};

double RunOurs(const Options& options) {
  NMessageMgr::CreateInstance();
  NDataTransferMgr::CreateInstance();
  CUserServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths);
  if (!NNetworkMgr::CreateInstance() || !InstanceNNetworkMgr()->StartWorkers()) std::exit(4);
  int error = 0;
  SocketHandle listener = Socket::Listen(kLoopback, 0, 128, &error);
  const uint16_t port = Socket::LocalPort(listener);

  static NServerStreamOperationPacketLength<CUserServerPacketLengthMgr> lengths;
  std::vector<std::unique_ptr<EchoHandler>> handlers;
  std::vector<NStreamObject*> streams;
  std::thread acceptor([&] {
    for (int i = 0; i < options.connections; ++i) {
      SocketHandle s = Socket::Accept(listener, nullptr, nullptr, &error);
      handlers.push_back(std::make_unique<EchoHandler>());
      NStreamObject* stream = InstanceNStreamObjectMgr()->Allocate(20480, 102400);
      stream->Open(handlers.back().get(), &lengths);
      if (!stream->Attach(s)) std::exit(5);
      streams.push_back(stream);
    }
  });

  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::thread drain([&] {
    while (!ready.load()) std::this_thread::yield();
    int idle_passes = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      bool idle = true;
      for (NStreamObject* stream : streams) {
        // Like the plain loop, echo everything that arrived since the last
        // look in one send (the queue holds whole packets only).
        NLinearPacketQueue& queue = stream->GetRecvQueue();
        for (int32_t used = queue.Used(); used >= kPacketSize; used = queue.Used()) {
          stream->Send(queue.Peek(used), used);
          queue.Consume(used);
          idle = false;
        }
      }
      // Nothing waiting: yield for a while (a reply is usually moments away),
      // then sleep briefly rather than spin on two cores.
      idle_passes = idle ? idle_passes + 1 : 0;
      if (idle_passes > 200) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      } else if (idle) {
        std::this_thread::yield();
      }
    }
  });
  std::thread starter([&] {
    acceptor.join();
    ready.store(true);
  });
  const double rate = RunClients(options, port);
  starter.join();
  stop.store(true);
  drain.join();
  for (NStreamObject* stream : streams) stream->CloseLocked("bench", 0);
  Socket::Close(listener);
  InstanceNNetworkMgr()->StopWorkers();
  NNetworkMgr::DestroyInstance();
  CUserServerPacketLengthMgr::DestroyInstance();
  NDataTransferMgr::DestroyInstance();
  NMessageMgr::DestroyInstance();
  return rate;
}

// ---- the yardstick: a plain epoll echo loop on one thread ----

double RunPlainEpoll(const Options& options) {
  int error = 0;
  SocketHandle listener = Socket::Listen(kLoopback, 0, 128, &error);
  const uint16_t port = Socket::LocalPort(listener);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    const int epoll_fd = epoll_create1(0);
    for (int i = 0; i < options.connections; ++i) {
      SocketHandle s = Socket::Accept(listener, nullptr, nullptr, &error);
      Socket::SetNonBlocking(s);
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = s;
      epoll_ctl(epoll_fd, EPOLL_CTL_ADD, s, &event);
    }
    std::vector<uint8_t> buffer(40960);
    epoll_event events[64];
    while (!stop.load(std::memory_order_relaxed)) {
      const int ready = epoll_wait(epoll_fd, events, 64, 100);
      for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) continue;
        Socket::SendAll(fd, buffer.data(), static_cast<size_t>(got));
      }
    }
    close(epoll_fd);
  });
  const double rate = RunClients(options, port);
  stop.store(true);
  loop.join();
  Socket::Close(listener);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc > 1) options.connections = std::atoi(argv[1]);
  if (argc > 2) options.seconds = std::atof(argv[2]);
  if (argc > 3) options.runs = std::max(1, std::atoi(argv[3]));
  std::printf("network echo: %d connections, %d packets of %d bytes in flight each, %.1f s per run\n",
              options.connections, options.burst, kPacketSize, options.seconds);
  // The machine is shared: alternate the two and compare the medians.
  std::vector<double> plain_runs;
  std::vector<double> our_runs;
  for (int run = 0; run < options.runs; ++run) {
    plain_runs.push_back(RunPlainEpoll(options));
    our_runs.push_back(RunOurs(options));
    std::printf("run %d: plain %10.0f  ours %10.0f packets/s\n", run + 1, plain_runs.back(),
                our_runs.back());
  }
  const double plain = Median(plain_runs);
  const double ours = Median(our_runs);
  std::printf("plain epoll loop : %12.0f packets/s (median)\n", plain);
  std::printf("NNetworkMgr      : %12.0f packets/s (median)\n", ours);
  std::printf("ratio ours/plain : %12.2f (target >= 0.85)\n", ours / plain);
  return 0;
}
