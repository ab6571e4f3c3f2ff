// The floor of a login's cost, for the login benchmark: a plain
// single-threaded epoll program that does what one login of the benchmark
// needs and nothing else, written for speed: accept the client, read its
// enter request, send HA_LOGIN to the account server, read the answer, run
// the prepared character-list call through libpq, send the account-id
// prefix, the slot information and the page count, answer each page request
// with its page, then ask the account's second-password status (the
// benchmark's configuration switches the check on, so every login of the
// server asks it too) and send the state. It is not the server: no sessions,
// passes, pools, logs or deadlines; a client that misbehaves is closed.
// Everything runs on the main thread.
//
//   login_floor <account port> <database port>
//               [normal slots=9] [premium slots=12] [bill slots=12] [producible slots=9]
//               [max slots=15] [delete delay seconds=60]
//
// Listens on 127.0.0.1 on a port the kernel chooses and prints
// "login_floor: listening on port N" once the account link and both database
// connections (role hsvr, password in PGPASSWORD) are up.
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/CHARINFO.h"
#include "db/CHARINFO_WIRE.h"
#include "db/DBTimestamp.h"
#include "protocol/PacketLengths.h"
#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/platform/Clock.h"
#include "protocol/AccountPackets.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "protocol/Packet.h"

namespace {

using protocol::HEADER_HC_SECOND_PASSWD_STATE;

constexpr uint32_t kLoopback = 0x0100007F;
// epoll data: the kind in the high 32 bits, the descriptor in the low.
enum Kind : uint64_t { kListener = 1, kClient = 2, kAccount = 3, kDatabase = 4 };
uint64_t Tag(Kind kind, int fd) { return (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(fd); }

struct Settings {
  uint8_t normal = 9, premium = 12, bill = 12, producible = 9;
  int max_slots = 15;
  int delete_delay = 60;
};

struct Client {
  enum class Phase { kEnter, kAccount, kList, kPages, kStatus, kDone };
  int fd = -1;
  uint32_t serial = 0;  // tells a reused descriptor from its predecessor
  uint32_t address = 0;
  uint32_t aid = 0;
  Phase phase = Phase::kEnter;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;  // what the socket did not take yet
  std::vector<CHARINFO> characters;
  size_t next = 0;
  int pages_requested = 0;
  bool all_sent = false;
};

// Where a database answer goes: the client, if it is still the same one.
struct Asker {
  int fd;
  uint32_t serial;
  uint32_t aid;
};

// One libpq connection with one prepared statement; one query in flight,
// the others queued.
class DbLink {
 public:
  bool Open(const std::string& conninfo, const char* sql) {
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::fprintf(stderr, "login_floor: %s", PQerrorMessage(conn_));
      return false;
    }
    PGresult* prepared = PQprepare(conn_, "q", sql, 1, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "login_floor: %s", PQerrorMessage(conn_));
    PQclear(prepared);
    return ok && PQsetnonblocking(conn_, 1) == 0;
  }
  int fd() const { return PQsocket(conn_); }

  void Ask(const Asker& asker) {
    waiting_.push_back(asker);
    if (!running_) SendNext();
  }
  // Reads what arrived; calls on_result(asker, result) for each answer.
  template <class OnResult>
  void OnReadable(OnResult on_result) {
    if (PQconsumeInput(conn_) == 0) {
      std::fprintf(stderr, "login_floor: %s", PQerrorMessage(conn_));
      std::exit(1);
    }
    while (running_ && PQisBusy(conn_) == 0) {
      PGresult* result = PQgetResult(conn_);
      if (result == nullptr) {  // the query is complete
        running_.reset();
        SendNext();
        continue;
      }
      on_result(*running_, result);
      PQclear(result);
    }
  }

 private:
  void SendNext() {
    if (waiting_.empty()) return;
    running_ = waiting_.front();
    waiting_.pop_front();
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(running_->aid));
    const char* values[1] = {text};
    if (PQsendQueryPrepared(conn_, "q", 1, values, nullptr, nullptr, 0) == 0) {
      std::fprintf(stderr, "login_floor: %s", PQerrorMessage(conn_));
      std::exit(1);
    }
    while (PQflush(conn_) == 1) {
    }  // a few dozen bytes: the socket takes them
  }

  PGconn* conn_ = nullptr;
  std::deque<Asker> waiting_;
  std::optional<Asker> running_;
};

class Floor {
 public:
  explicit Floor(const Settings& settings) : settings_(settings) {}

  bool Start(uint16_t account_port, uint16_t database_port) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    account_ = ConnectTo(account_port);
    if (account_ < 0) {
      std::fprintf(stderr, "login_floor: cannot reach the account server on port %u\n",
                   account_port);
      return false;
    }
    const std::string base = "host=127.0.0.1 user=hsvr port=" + std::to_string(database_port);
    if (!list_.Open(base + " dbname=hsvr_character", "SELECT * FROM usp_hsvr_chr_get3($1)") ||
        !status_.Open(base + " dbname=hsvr_global", "SELECT usp_get_user_status_info($1)")) {
      return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = kLoopback;
    socklen_t length = sizeof sa;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(listener_, 4096) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
      std::perror("login_floor: listen");
      return false;
    }
    Watch(listener_, Tag(kListener, listener_), EPOLLIN);
    Watch(account_, Tag(kAccount, account_), EPOLLIN);
    Watch(list_.fd(), Tag(kDatabase, 0), EPOLLIN);
    Watch(status_.fd(), Tag(kDatabase, 1), EPOLLIN);
    std::printf("login_floor: listening on port %u\n", ntohs(sa.sin_port));
    std::fflush(stdout);
    return true;
  }

  void Run() {
    epoll_event events[256];
    for (;;) {
      const int ready = epoll_wait(epoll_, events, 256, -1);
      for (int i = 0; i < ready; ++i) {
        const uint64_t tag = events[i].data.u64;
        const int fd = static_cast<int>(tag & 0xFFFFFFFFu);
        switch (static_cast<Kind>(tag >> 32)) {
          case kListener: AcceptAll(); break;
          case kClient: OnClient(fd, events[i].events); break;
          case kAccount: OnAccount(); break;
          case kDatabase:
            if (fd == 0) {
              list_.OnReadable([this](const Asker& a, PGresult* r) { OnList(a, r); });
            } else {
              status_.OnReadable([this](const Asker& a, PGresult* r) { OnStatus(a, r); });
            }
            break;
        }
      }
    }
  }

 private:
  void Watch(int fd, uint64_t tag, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = tag;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  static int ConnectTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = kLoopback;
    sa.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      close(fd);
      return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
  }

  void AcceptAll() {
    for (;;) {
      sockaddr_in sa{};
      socklen_t length = sizeof sa;
      const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&sa), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto client = std::make_unique<Client>();
      client->fd = fd;
      client->serial = ++serials_;
      client->address = sa.sin_addr.s_addr;
      clients_[fd] = std::move(client);
      Watch(fd, Tag(kClient, fd), EPOLLIN | EPOLLRDHUP | EPOLLET);
      OnClient(fd, EPOLLIN);  // the enter request is usually there already
    }
  }

  Client* Find(const Asker& asker) {
    const auto it = clients_.find(asker.fd);
    return it != clients_.end() && it->second->serial == asker.serial ? it->second.get() : nullptr;
  }

  void Drop(Client& client) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, client.fd, nullptr);
    close(client.fd);
    if (client.phase == Client::Phase::kAccount) pending_.erase(client.aid);
    clients_.erase(client.fd);  // destroys the client
  }

  void Send(Client& client, const uint8_t* bytes, size_t length) {
    if (client.out.empty()) {
      const ssize_t sent = send(client.fd, bytes, length, MSG_NOSIGNAL);
      if (sent == static_cast<ssize_t>(length)) return;
      if (sent < 0 && errno != EAGAIN) return;  // the close shows on the next read
      const size_t taken = sent > 0 ? static_cast<size_t>(sent) : 0;
      client.out.assign(bytes + taken, bytes + length);
      epoll_event event{};
      event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
      event.data.u64 = Tag(kClient, client.fd);
      epoll_ctl(epoll_, EPOLL_CTL_MOD, client.fd, &event);
      return;
    }
    client.out.insert(client.out.end(), bytes, bytes + length);
  }

  void OnClient(int fd, uint32_t events) {
    const auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    Client& client = *it->second;
    if ((events & EPOLLOUT) != 0 && !client.out.empty()) {
      const ssize_t sent = send(fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
      if (sent > 0) client.out.erase(client.out.begin(), client.out.begin() + sent);
    }
    uint8_t chunk[4096];
    bool closed = false;
    for (;;) {
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got > 0) {
        client.in.insert(client.in.end(), chunk, chunk + got);
        if (static_cast<size_t>(got) < sizeof chunk) break;
        continue;
      }
      closed = got == 0 || errno != EAGAIN;
      break;
    }
    if (!Parse(client) || closed) Drop(client);
  }

  // Consumes the client's whole packets; false: close it.
  bool Parse(Client& client) {
    size_t at = 0;
    bool ok = true;
    while (ok && at < client.in.size()) {
      const uint8_t* p = client.in.data() + at;
      const size_t available = client.in.size() - at;
      if (client.phase == Client::Phase::kEnter) {
        protocol::HEADER_CH_ENTER enter;
        if (available < static_cast<size_t>(enter.kLength)) break;
        ok = protocol::DecodePacket(p, enter.kLength, enter);
        if (!ok) break;
        at += enter.kLength;
        client.aid = enter.aid;
        client.phase = Client::Phase::kAccount;
        pending_[enter.aid] = Asker{client.fd, client.serial, enter.aid};
        protocol::HA_LOGIN login;
        login.aid = enter.aid;
        login.auth_code = enter.auth_code;
        login.flag = enter.flag != 0 ? 1 : 0;
        login.server_id = 1;
        login.client_address = client.address;
        const auto bytes = protocol::EncodeFixed(login);
        ok = send(account_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(bytes.size());
      } else if (client.phase == Client::Phase::kPages || client.phase == Client::Phase::kStatus ||
                 client.phase == Client::Phase::kDone) {
        protocol::HEADER_CH_CHARLIST_NEXT next;
        if (available < static_cast<size_t>(next.kLength)) break;
        ok = protocol::DecodePacket(p, next.kLength, next);
        at += next.kLength;
        if (ok) NextPage(client);
      } else {
        ok = false;  // nothing is expected while the account or the database answers
      }
    }
    client.in.erase(client.in.begin(), client.in.begin() + static_cast<std::ptrdiff_t>(at));
    return ok;
  }

  void OnAccount() {
    uint8_t chunk[16384];
    for (;;) {
      const ssize_t got = recv(account_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN)) {
        std::fprintf(stderr, "login_floor: the account link is lost\n");
        std::exit(1);
      }
      if (got < 0) break;
      account_in_.insert(account_in_.end(), chunk, chunk + got);
    }
    size_t at = 0;
    for (;;) {
      const auto framing = NStreamOperationPacketLength::Frame(
          account_in_.data() + at, static_cast<int32_t>(account_in_.size() - at),
          &protocol::LookupPacketLength);
      if (framing.verdict == NStreamOperationPacketLength::Verdict::kNeedMore) break;
      if (framing.verdict != NStreamOperationPacketLength::Verdict::kComplete) {
        std::fprintf(stderr, "login_floor: the account server sent what cannot be framed\n");
        std::exit(1);
      }
      protocol::AH_LOGON logon;
      if (protocol::DecodePacket(account_in_.data() + at, static_cast<size_t>(framing.length),
                                 logon)) {
        OnLogon(logon);
      }
      at += static_cast<size_t>(framing.length);
    }
    account_in_.erase(account_in_.begin(), account_in_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void OnLogon(const protocol::AH_LOGON& logon) {
    const auto it = pending_.find(logon.aid);
    if (it == pending_.end()) return;
    const Asker asker = it->second;
    pending_.erase(it);
    Client* client = Find(asker);
    if (client == nullptr) return;
    if (!logon.Admits()) {
      Drop(*client);
      return;
    }
    client->phase = Client::Phase::kList;
    list_.Ask(asker);
  }

  void OnList(const Asker& asker, PGresult* result) {
    Client* client = Find(asker);
    if (client == nullptr) return;
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      Drop(*client);
      return;
    }
    const int rows = std::min(PQntuples(result), settings_.max_slots);
    client->characters.assign(static_cast<size_t>(rows), CHARINFO{});
    for (int row = 0; row < rows; ++row) {
      CHARINFO& info = client->characters[static_cast<size_t>(row)];
      std::memset(&info, 0, sizeof info);
      int column = 0;
      for (const CharInfoColumn& c : CharInfoColumns()) {
        char* field = reinterpret_cast<char*>(&info) + c.offset;
        const char* text = PQgetvalue(result, row, column);
        const bool null = PQgetisnull(result, row, column) != 0;
        ++column;
        switch (c.kind) {
          case CharInfoColumn::Kind::kInt32: {
            const int32_t v = static_cast<int32_t>(std::strtol(text, nullptr, 10));
            std::memcpy(field, &v, sizeof v);
            break;
          }
          case CharInfoColumn::Kind::kInt64: {
            const int64_t v = std::strtoll(text, nullptr, 10);
            std::memcpy(field, &v, sizeof v);
            break;
          }
          case CharInfoColumn::Kind::kInt8: {
            const int8_t v = static_cast<int8_t>(std::strtol(text, nullptr, 10));
            std::memcpy(field, &v, sizeof v);
            break;
          }
          case CharInfoColumn::Kind::kText:
            std::strncpy(field, text, c.size - 1);
            break;
          case CharInfoColumn::Kind::kTimestamp: {
            DBTimestamp time{};
            if (!null) {
              int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
              std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
              time.year = static_cast<int16_t>(year);
              time.month = static_cast<uint16_t>(month);
              time.day = static_cast<uint16_t>(day);
              time.hour = static_cast<uint16_t>(hour);
              time.minute = static_cast<uint16_t>(minute);
              time.second = static_cast<uint16_t>(second);
            }
            const int32_t v = static_cast<int32_t>(DBTimestampToSeconds(time));
            std::memcpy(field, &v, sizeof v);
            break;
          }
        }
      }
    }
    protocol::HEADER_HC_SLOT_INFO slots;
    slots.normal_slots = settings_.normal;
    slots.premium_slots = settings_.premium;
    slots.bill_slots = settings_.bill;
    slots.producible_slots = settings_.producible;
    slots.normal_slots_again = settings_.normal;
    protocol::HEADER_HC_CHARLIST_PAGES pages;
    pages.pages = static_cast<uint32_t>((settings_.max_slots + 2) / 3);
    uint8_t answer[4 + protocol::HEADER_HC_SLOT_INFO::kMinLength +
                   protocol::HEADER_HC_CHARLIST_PAGES::kLength];
    protocol::PacketWriter writer(answer, sizeof answer);
    const auto prefix = protocol::AccountIdPrefix(client->aid);
    writer.Bytes(prefix.data(), prefix.size());
    slots.Encode(writer);
    pages.Encode(writer);
    client->phase = Client::Phase::kPages;
    Send(*client, answer, writer.Size());
  }

  void NextPage(Client& client) {
    const int page_count = (settings_.max_slots + 2) / 3;
    if (client.pages_requested >= page_count || client.all_sent) return;
    ++client.pages_requested;
    protocol::HEADER_HC_CHARLIST_PAGE page;
    const int64_t now = platform::WallClockSeconds();
    while (page.records.size() < protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage &&
           client.next < client.characters.size() && client.characters[client.next].GID != 0) {
      const CHARINFO_WIRE wire =
          CHARINFO_WIRE::Build(client.characters[client.next], now, settings_.delete_delay);
      std::memcpy(page.records.emplace_back().data(), wire.data(), protocol::kCharInfoWireSize);
      ++client.next;
    }
    const bool full = page.records.size() == protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage;
    uint8_t bytes[2 * protocol::HEADER_HC_CHARLIST_PAGE::kMinLength +
                  protocol::HEADER_HC_CHARLIST_PAGE::kRecordsPerPage * protocol::kCharInfoWireSize];
    protocol::PacketWriter writer(bytes, sizeof bytes);
    page.Encode(writer);
    if (client.next >= client.characters.size()) {
      client.all_sent = true;
      if (full) protocol::HEADER_HC_CHARLIST_PAGE{}.Encode(writer);
    }
    Send(client, bytes, writer.Size());
    if (client.all_sent) {
      client.phase = Client::Phase::kStatus;
      status_.Ask(Asker{client.fd, client.serial, client.aid});
    }
  }

  void OnStatus(const Asker& asker, PGresult* result) {
    Client* client = Find(asker);
    if (client == nullptr) return;
    HEADER_HC_SECOND_PASSWD_STATE state;
    state.aid = client->aid;
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    const int status = !ok || PQgetisnull(result, 0, 0) ? -1 : std::atoi(PQgetvalue(result, 0, 0));
    switch (status) {
      case -1:
      case 0: state.state = HEADER_HC_SECOND_PASSWD_STATE::kStatus0; break;
      case 1: state.state = HEADER_HC_SECOND_PASSWD_STATE::kStatus1; break;
      case 2: state.state = HEADER_HC_SECOND_PASSWD_STATE::kStatus2; break;
      case 3: state.state = HEADER_HC_SECOND_PASSWD_STATE::kNotUsed; break;
      default: state.state = HEADER_HC_SECOND_PASSWD_STATE::kPassed; break;
    }
    if (state.state != HEADER_HC_SECOND_PASSWD_STATE::kNotUsed) {
      // A seed a peer cannot foresee, never 0.
      while (state.seed == 0 && getrandom(&state.seed, sizeof state.seed, 0) == sizeof state.seed) {
      }
    }
    const auto bytes = protocol::EncodeFixed(state);
    client->phase = Client::Phase::kDone;
    Send(*client, bytes.data(), bytes.size());
  }

  const Settings settings_;
  int epoll_ = -1;
  int listener_ = -1;
  int account_ = -1;
  std::vector<uint8_t> account_in_;
  DbLink list_;
  DbLink status_;
  std::unordered_map<int, std::unique_ptr<Client>> clients_;
  std::unordered_map<uint32_t, Asker> pending_;  // enter requests the account server answers
  uint32_t serials_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <account port> <database port> [normal=9] [premium=12] [bill=12] "
                 "[producible=9] [max slots=15] [delete delay=60]\n",
                 argv[0]);
    return 2;
  }
  Settings settings;
  const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  settings.normal = static_cast<uint8_t>(arg(3, settings.normal));
  settings.premium = static_cast<uint8_t>(arg(4, settings.premium));
  settings.bill = static_cast<uint8_t>(arg(5, settings.bill));
  settings.producible = static_cast<uint8_t>(arg(6, settings.producible));
  settings.max_slots = arg(7, settings.max_slots);
  settings.delete_delay = arg(8, settings.delete_delay);
  Floor floor(settings);
  if (!floor.Start(static_cast<uint16_t>(std::atoi(argv[1])),
                   static_cast<uint16_t>(std::atoi(argv[2])))) {
    return 1;
  }
  floor.Run();
}
