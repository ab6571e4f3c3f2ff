// Thousands of game clients at once, for the login benchmark: each connects
// to the client port, enters with its own account id and reads its whole
// character list, the same exchange as GameClientSimulator but non-blocking,
// so that a few worker threads on one completion port drive every client and
// the driver stays cheap next to the server it measures. Clients stay
// connected after their list until CloseAll(). Open, Finished, CloseAll and
// result are called by one owner thread; the workers touch a client only
// under its mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/platform/AsyncSocket.h"
#include "framework/platform/CompletionPort.h"
#include "framework/platform/Thread.h"
#include "protocol/PacketRoutes.h"

class GameClientFleet {
 public:
  using Clock = std::chrono::steady_clock;

  // One client's login, as seen from the client side.
  struct Result {
    bool listed = false;           // admitted and read its whole list
    const char* failure = nullptr;  // what went wrong instead, or nullptr
    int error = 0;                  // the socket's errno value behind the failure, if any
    int32_t refusal_code = -1;      // HEADER_HC_REFUSE_ENTER code when refused
    bool dropped = false;           // the server closed the connection after the list
    uint32_t characters = 0;
    Clock::time_point connecting;   // the connect was started
    Clock::time_point entered;      // HEADER_CH_ENTER sent (in the background: handed
                                    // to the socket, which sends it once connected)
    Clock::time_point page_count;   // HEADER_HC_CHARLIST_PAGES read
    Clock::time_point last_page;    // the list complete
  };

  explicit GameClientFleet(int worker_threads);
  // Closes every client and ends the workers.
  ~GameClientFleet();
  GameClientFleet(const GameClientFleet&) = delete;
  GameClientFleet& operator=(const GameClientFleet&) = delete;

  struct OpenOptions {
    double rate = 0;  // new clients per second; 0: as fast as connects go
    // Where the clients connect from (network order), taken in turn; empty:
    // the kernel's choice. Several addresses keep each address pair's port
    // search short when tens of thousands connect.
    std::vector<uint32_t> local_addresses;
    // Start each connect and go on to the next client at once, as a crowd of
    // real clients does: the enter request waits in the socket for the
    // handshake, which the kernel retries when the server's accept queue is
    // full. Otherwise each connect is waited for before the next starts.
    bool connect_in_background = false;
  };

  // Connects `count` clients with the account ids first_aid, first_aid + 1,
  // ..., as `options` says. Each sends its enter request at once; the logins
  // go on in the workers. Returns once every client was opened. REQUIRES: no
  // clients open (a new fleet, or CloseAll() since the last Open).
  void Open(uint32_t address, uint16_t port, uint32_t first_aid, int count,
            const OpenOptions& options);
  // Clients of the last Open that finished, listed or failed. Safe from any thread.
  int Finished() const { return finished_.load(); }
  // Closes every client (a reset, so no port waits in TIME_WAIT) and waits
  // until the workers let go of them.
  void CloseAll();
  // REQUIRES: CloseAll() since the last Open; i below its count.
  const Result& result(int i) const;

 private:
  struct Client;
  struct Reading;
  using Routes = protocol::PacketRoutes<Reading>;
  // The packets of a login, one route each; a worker serves them under the
  // client's mutex.
  static const Routes& GetRoutes();

  int Work();
  void OnReceive(Client& client, const platform::Completion& done);
  // Consumes whole packets from client.stream; moves the login on.
  void Parse(Client& client);
  void AskNextPage(Client& client);
  void Receive(Client& client);
  void Finish(Client& client);
  void Fail(Client& client, const char* failure, int error = 0);

  platform::CompletionPort port_;
  std::vector<std::unique_ptr<platform::Thread>> workers_;
  // Grows in Open (owner thread, no worker holds a client then); reused.
  std::vector<std::unique_ptr<Client>> clients_;
  int count_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<int> finished_{0};
  // Operations started and not yet completed through the port.
  std::atomic<int> outstanding_{0};
};
