#include "tools/peersim/GameClientFleet.h"

#include <algorithm>
#include <tuple>

#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/Packet.h"
#include "protocol/PacketLengths.h"
#include "protocol/PacketRoutes.h"

namespace {

using protocol::HEADER_CH_CHARLIST_NEXT;
using protocol::HEADER_CH_ENTER;

constexpr size_t kPrefixSize = std::tuple_size_v<decltype(protocol::AccountIdPrefix(0))>;
// Sent from here by every client; a send needs its bytes until it completes.
const std::array<uint8_t, HEADER_CH_CHARLIST_NEXT::kLength> kNextPage =
    protocol::EncodeFixed(HEADER_CH_CHARLIST_NEXT{});

// Completion records: which of a client's two operations completed.
char g_receive_tag;
char g_enter_send_tag;  // the enter request
char g_send_tag;        // a page request

}  // namespace

struct GameClientFleet::Client {
  enum class Phase { kPrefix, kAnswer, kPageCount, kPage, kDone, kFailed };

  // Held by the owner thread while it opens or closes the client, otherwise
  // by the worker handling one of its completions.
  std::mutex mutex;
  platform::AsyncSocket socket;
  Phase phase = Phase::kPrefix;
  std::array<uint8_t, HEADER_CH_ENTER::kLength> enter{};  // sent from here
  char receive_buffer[2048];
  std::vector<uint8_t> stream;  // received, not parsed yet
  uint32_t page_count = 0;
  uint32_t pages_asked = 0;
  Result result;
};

GameClientFleet::GameClientFleet(int worker_threads) {
  for (int i = 0; i < std::max(1, worker_threads); ++i) {
    auto worker = std::make_unique<platform::Thread>();
    worker->Start("ClientFleet" + std::to_string(i), [this] { return Work(); });
    workers_.push_back(std::move(worker));
  }
}

GameClientFleet::~GameClientFleet() {
  CloseAll();
  port_.Close();
  for (auto& worker : workers_) {
    worker->WaitForEnd(platform::kInfinite);
    worker->Close();
  }
}

void GameClientFleet::Open(uint32_t address, uint16_t port, uint32_t first_aid, int count,
                           const OpenOptions& options) {
  closing_.store(false);
  finished_.store(0);
  count_ = count;
  while (static_cast<int>(clients_.size()) < count) clients_.push_back(std::make_unique<Client>());
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (options.rate > 0) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(i / options.rate));
      while (Clock::now() < due) platform::SleepMs(1);
    }
    Client& client = *clients_[static_cast<size_t>(i)];
    std::lock_guard<std::mutex> lock(client.mutex);
    client.phase = Client::Phase::kPrefix;
    client.stream.clear();
    client.page_count = 0;
    client.pages_asked = 0;
    client.result = Result{};
    const uint32_t local_address =
        options.local_addresses.empty()
            ? 0
            : options.local_addresses[static_cast<size_t>(i) % options.local_addresses.size()];
    int error = 0;
    client.result.connecting = Clock::now();
    platform::SocketHandle socket;
    if (options.connect_in_background) {
      socket = platform::Socket::StartConnect(local_address, address, port, &error);
    } else if (local_address != 0) {
      socket = platform::Socket::ConnectFrom(local_address, address, port, &error);
    } else {
      socket = platform::Socket::Connect(address, port, &error);
    }
    if (socket == platform::kInvalidSocket) {
      Fail(client, "cannot connect", error);
      continue;
    }
    if (!client.socket.Associate(port_, socket, static_cast<uint32_t>(i))) {
      platform::Socket::Close(socket);
      Fail(client, "cannot register the socket");
      continue;
    }
    const uint32_t aid = first_aid + static_cast<uint32_t>(i);
    HEADER_CH_ENTER enter;
    enter.aid = aid;
    enter.auth_code = aid ^ 0x5EED5EEDu;
    client.enter = protocol::EncodeFixed(enter);
    client.result.entered = Clock::now();
    uint32_t sent = 0;
    const auto status = client.socket.Send(&g_enter_send_tag, reinterpret_cast<char*>(client.enter.data()),
                                           client.enter.size(), &sent, &error);
    if (status == platform::AsyncSocket::IoStatus::kFailed ||
        (status == platform::AsyncSocket::IoStatus::kCompleted && sent != client.enter.size())) {
      Fail(client, "cannot send the enter request", error);
      continue;
    }
    if (status == platform::AsyncSocket::IoStatus::kPending) outstanding_.fetch_add(1);
    Receive(client);
  }
}

void GameClientFleet::CloseAll() {
  closing_.store(true);
  for (int i = 0; i < count_; ++i) {
    Client& client = *clients_[static_cast<size_t>(i)];
    std::lock_guard<std::mutex> lock(client.mutex);
    client.socket.CloseAbortive();
  }
  // Each pending operation of a closed socket still completes through the port.
  while (outstanding_.load() > 0) platform::SleepMs(1);
}

const GameClientFleet::Result& GameClientFleet::result(int i) const {
  return clients_[static_cast<size_t>(i)]->result;
}

int GameClientFleet::Work() {
  for (;;) {
    const platform::Completion done = port_.Dequeue(platform::kInfinite);
    if (done.record == nullptr) return 0;  // the port was closed
    Client& client = *clients_[done.key];
    {
      std::lock_guard<std::mutex> lock(client.mutex);
      if (!closing_.load()) {
        if (done.record == &g_receive_tag) {
          OnReceive(client, done);
        } else {
          // A send that waited for the socket: both kinds complete inline
          // unless it is choked, and a short or failed one ends the login.
          const uint32_t expected =
              done.record == &g_enter_send_tag ? client.enter.size() : kNextPage.size();
          if (!done.ok || done.bytes != expected) Fail(client, "send failed", done.error);
        }
      }
    }
    // After the handling, which may have started the next receive: the count
    // reaches zero only when nothing is pending.
    outstanding_.fetch_sub(1);
  }
}

void GameClientFleet::OnReceive(Client& client, const platform::Completion& done) {
  if (!done.ok || done.bytes == 0) {
    if (client.phase == Client::Phase::kDone) {
      client.result.dropped = true;
    } else if (!done.ok && done.error != 0) {
      Fail(client, "receive failed", done.error);  // a reset, a refused connect
    } else {
      Fail(client, "the server closed the connection");
    }
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(client.receive_buffer);
  client.stream.insert(client.stream.end(), bytes, bytes + done.bytes);
  Parse(client);
  // A listed client keeps reading, so a close by the server shows.
  if (client.phase != Client::Phase::kFailed) Receive(client);
}

// A packet of the client's login in its stream, and the fleet that drives it.
struct GameClientFleet::Reading {
  GameClientFleet& fleet;
  Client& client;
};

const GameClientFleet::Routes& GameClientFleet::GetRoutes() {
  using namespace protocol;
  using Phase = Client::Phase;
  // Each answers false for a packet out of its phase.
  static const Routes routes = [] {
    Routes r;
    // Either refusal ends the login with its code.
    r.On<HEADER_HC_REFUSE_ENTER>([](Reading& at, const HEADER_HC_REFUSE_ENTER& refusal) {
      if (at.client.phase != Phase::kAnswer) return false;
      at.client.result.refusal_code = refusal.code;
      at.fleet.Fail(at.client, "refused");
      return true;
    });
    r.On<HEADER_HC_REFUSE_NOTICE>([](Reading& at, const HEADER_HC_REFUSE_NOTICE& notice) {
      if (at.client.phase != Phase::kAnswer) return false;
      at.client.result.refusal_code = notice.code;
      at.fleet.Fail(at.client, "refused");
      return true;
    });
    r.On<HEADER_HC_SLOT_INFO>([](Reading& at, const HEADER_HC_SLOT_INFO&) {
      if (at.client.phase != Phase::kAnswer) return false;
      at.client.phase = Phase::kPageCount;
      return true;
    });
    r.On<HEADER_HC_CHARLIST_PAGES>([](Reading& at, const HEADER_HC_CHARLIST_PAGES& pages) {
      if (at.client.phase != Phase::kPageCount) return false;
      at.client.page_count = pages.pages;
      at.client.result.page_count = Clock::now();
      at.client.phase = Phase::kPage;
      at.fleet.AskNextPage(at.client);
      return true;
    });
    r.On<HEADER_HC_CHARLIST_PAGE>([](Reading& at, const HEADER_HC_CHARLIST_PAGE& page) {
      Client& client = at.client;
      if (client.phase != Phase::kPage) return false;
      const size_t records = page.records.size();
      client.result.characters += static_cast<uint32_t>(records);
      // A short page ends the list; so does the empty end mark that follows
      // a full last page. After a full page the next request goes out at
      // once: for a finished list the server ignores it and the end mark
      // arrives, otherwise it answers with the next page.
      if (records < HEADER_HC_CHARLIST_PAGE::kRecordsPerPage ||
          client.pages_asked >= client.page_count) {
        at.fleet.Finish(client);
      } else {
        at.fleet.AskNextPage(client);
      }
      return true;
    });
    return r;
  }();
  return routes;
}

void GameClientFleet::Parse(Client& client) {
  // What ends a login whose stream holds something other than the next step.
  const auto out_of_step = [](Client::Phase phase) {
    switch (phase) {
      case Client::Phase::kAnswer: return "an unexpected answer to the enter request";
      case Client::Phase::kPageCount: return "no page count after the slot information";
      default: return "a malformed character page";
    }
  };
  Reading reading{*this, client};
  size_t at = 0;
  for (;;) {
    const uint8_t* p = client.stream.data() + at;
    const size_t available = client.stream.size() - at;
    const Client::Phase phase = client.phase;
    if (phase == Client::Phase::kPrefix) {
      if (available < kPrefixSize) break;
      at += kPrefixSize;  // the account-id prefix
      client.phase = Client::Phase::kAnswer;
      continue;
    }
    if (phase != Client::Phase::kAnswer && phase != Client::Phase::kPageCount &&
        phase != Client::Phase::kPage) {
      at = client.stream.size();  // after the list (or a failure) nothing more is read
      break;
    }
    const auto framing = NStreamOperationPacketLength::Frame(
        p, static_cast<int32_t>(available), &protocol::LookupPacketLength);
    if (framing.verdict == NStreamOperationPacketLength::Verdict::kNeedMore) break;
    if (framing.verdict != NStreamOperationPacketLength::Verdict::kComplete ||
        !GetRoutes().Serve(reading, p, framing.length)) {
      Fail(client, out_of_step(phase));
      break;
    }
    at += static_cast<size_t>(framing.length);
    if (client.phase == Client::Phase::kFailed) break;
  }
  client.stream.erase(client.stream.begin(),
                      client.stream.begin() + static_cast<std::ptrdiff_t>(at));
}

void GameClientFleet::AskNextPage(Client& client) {
  ++client.pages_asked;
  uint32_t sent = 0;
  int error = 0;
  const auto status = client.socket.Send(&g_send_tag, reinterpret_cast<const char*>(kNextPage.data()),
                                         kNextPage.size(), &sent, &error);
  if (status == platform::AsyncSocket::IoStatus::kPending) {
    outstanding_.fetch_add(1);
  } else if (status == platform::AsyncSocket::IoStatus::kFailed || sent != kNextPage.size()) {
    Fail(client, "cannot ask for a page", error);
  }
}

void GameClientFleet::Receive(Client& client) {
  int error = 0;
  const auto status = client.socket.Receive(&g_receive_tag, client.receive_buffer,
                                            sizeof client.receive_buffer, &error);
  if (status == platform::AsyncSocket::IoStatus::kPending) {
    outstanding_.fetch_add(1);
  } else if (client.phase == Client::Phase::kDone) {
    client.result.dropped = true;
  } else {
    Fail(client, "receive failed", error);
  }
}

void GameClientFleet::Finish(Client& client) {
  client.phase = Client::Phase::kDone;
  client.result.listed = true;
  client.result.last_page = Clock::now();
  finished_.fetch_add(1);
}

void GameClientFleet::Fail(Client& client, const char* failure, int error) {
  if (client.phase == Client::Phase::kFailed || client.phase == Client::Phase::kDone) return;
  client.phase = Client::Phase::kFailed;
  client.result.failure = failure;
  client.result.error = error;
  finished_.fetch_add(1);
}
