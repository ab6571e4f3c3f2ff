#include "tools/peersim/GameClientFleet.h"

#include <algorithm>

#include "framework/network/NWireBytes.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"

namespace {

using wire::U16;
using wire::U32;

constexpr uint16_t kSlotInfo = 0x082D;
constexpr int32_t kSlotInfoSize = 29;
constexpr uint16_t kPageCount = 0x09A0;
constexpr int32_t kPageCountSize = 6;
constexpr uint16_t kPage = 0x099D;
constexpr size_t kRecordSize = 155;
constexpr size_t kRecordsPerPage = 3;
constexpr uint8_t kNextPage[2] = {0xA1, 0x09};  // HEADER_CH_CHARLIST_NEXT

// Completion records: which of a client's two operations completed.
char g_receive_tag;
char g_enter_send_tag;  // the enter request (17 bytes)
char g_send_tag;        // a page request (2 bytes)

}  // namespace

struct GameClientFleet::Client {
  enum class Phase { kPrefix, kAnswer, kPageCount, kPage, kDone, kFailed };

  // Held by the owner thread while it opens or closes the client, otherwise
  // by the worker handling one of its completions.
  std::mutex mutex;
  platform::AsyncSocket socket;
  Phase phase = Phase::kPrefix;
  uint8_t enter[17] = {};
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
                           double rate) {
  closing_.store(false);
  finished_.store(0);
  count_ = count;
  while (static_cast<int>(clients_.size()) < count) clients_.push_back(std::make_unique<Client>());
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (rate > 0) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(i / rate));
      while (Clock::now() < due) platform::SleepMs(1);
    }
    Client& client = *clients_[static_cast<size_t>(i)];
    std::lock_guard<std::mutex> lock(client.mutex);
    client.phase = Client::Phase::kPrefix;
    client.stream.clear();
    client.page_count = 0;
    client.pages_asked = 0;
    client.result = Result{};
    int error = 0;
    const platform::SocketHandle socket = platform::Socket::Connect(address, port, &error);
    if (socket == platform::kInvalidSocket) {
      Fail(client, "cannot connect");
      continue;
    }
    if (!client.socket.Associate(port_, socket, static_cast<uint32_t>(i))) {
      platform::Socket::Close(socket);
      Fail(client, "cannot register the socket");
      continue;
    }
    const uint32_t aid = first_aid + static_cast<uint32_t>(i);
    client.enter[0] = 0x65;  // HEADER_CH_ENTER
    wire::PutU32(client.enter + 2, aid);
    wire::PutU32(client.enter + 6, aid ^ 0x5EED5EEDu);  // authentication code
    client.result.entered = Clock::now();
    uint32_t sent = 0;
    const auto status = client.socket.Send(&g_enter_send_tag, reinterpret_cast<char*>(client.enter),
                                           sizeof client.enter, &sent, &error);
    if (status == platform::AsyncSocket::IoStatus::kFailed ||
        (status == platform::AsyncSocket::IoStatus::kCompleted && sent != sizeof client.enter)) {
      Fail(client, "cannot send the enter request");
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
              done.record == &g_enter_send_tag ? sizeof client.enter : sizeof kNextPage;
          if (!done.ok || done.bytes != expected) Fail(client, "send failed");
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

void GameClientFleet::Parse(Client& client) {
  size_t at = 0;
  for (;;) {
    const uint8_t* p = client.stream.data() + at;
    const size_t available = client.stream.size() - at;
    if (client.phase == Client::Phase::kPrefix) {
      if (available < 4) break;
      at += 4;  // the account-id prefix
      client.phase = Client::Phase::kAnswer;
    } else if (client.phase == Client::Phase::kAnswer) {
      if (available < 3) break;
      const uint16_t header = U16(p);
      if (header == 0x006C || header == 0x0081) {
        client.result.refusal_code = p[2];
        Fail(client, "refused");
        break;
      }
      if (header != kSlotInfo) {
        Fail(client, "an unexpected answer to the enter request");
        break;
      }
      if (available < kSlotInfoSize) break;
      at += kSlotInfoSize;
      client.phase = Client::Phase::kPageCount;
    } else if (client.phase == Client::Phase::kPageCount) {
      if (available < kPageCountSize) break;
      if (U16(p) != kPageCount) {
        Fail(client, "no page count after the slot information");
        break;
      }
      client.page_count = U32(p + 2);
      client.result.page_count = Clock::now();
      at += kPageCountSize;
      client.phase = Client::Phase::kPage;
      AskNextPage(client);
    } else if (client.phase == Client::Phase::kPage) {
      if (available < 4) break;
      const size_t length = U16(p + 2);
      if (U16(p) != kPage || length < 4 || (length - 4) % kRecordSize != 0) {
        Fail(client, "a malformed character page");
        break;
      }
      if (available < length) break;
      const size_t records = (length - 4) / kRecordSize;
      at += length;
      client.result.characters += static_cast<uint32_t>(records);
      // A short page ends the list; so does the empty end mark that follows
      // a full last page. After a full page the next request goes out at
      // once: for a finished list the server ignores it and the end mark
      // arrives, otherwise it answers with the next page.
      if (records < kRecordsPerPage || client.pages_asked >= client.page_count) {
        Finish(client);
      } else {
        AskNextPage(client);
      }
    } else {
      at = client.stream.size();  // after the list (or a failure) nothing more is read
      break;
    }
    if (client.phase == Client::Phase::kFailed) break;
  }
  client.stream.erase(client.stream.begin(),
                      client.stream.begin() + static_cast<std::ptrdiff_t>(at));
}

void GameClientFleet::AskNextPage(Client& client) {
  ++client.pages_asked;
  uint32_t sent = 0;
  int error = 0;
  const auto status = client.socket.Send(&g_send_tag, reinterpret_cast<const char*>(kNextPage),
                                         sizeof kNextPage, &sent, &error);
  if (status == platform::AsyncSocket::IoStatus::kPending) {
    outstanding_.fetch_add(1);
  } else if (status == platform::AsyncSocket::IoStatus::kFailed || sent != sizeof kNextPage) {
    Fail(client, "cannot ask for a page");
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
    Fail(client, "receive failed");
  }
}

void GameClientFleet::Finish(Client& client) {
  client.phase = Client::Phase::kDone;
  client.result.listed = true;
  client.result.last_page = Clock::now();
  finished_.fetch_add(1);
}

void GameClientFleet::Fail(Client& client, const char* failure) {
  if (client.phase == Client::Phase::kFailed || client.phase == Client::Phase::kDone) return;
  client.phase = Client::Phase::kFailed;
  client.result.failure = failure;
  finished_.fetch_add(1);
}
