/*
 * Plays one zone server towards the character server over a single TCP link, and serves simulated
 * game clients on a second, listening socket. Start opens both sockets, sends ZH_AUTH and then
 * starts two threads. The link thread cuts the incoming stream into packets and passes them to
 * Record, which stores them, updates the zone states and wakes waiting callers. The arrival thread
 * turns each client message into a CheckPlayer call, which sends a question and reads its answer
 * out of the recorded packets. mutex_ covers what was received and send_mutex_ covers writing and
 * closing the link; the two are never held together.
 */
#include "tools/peersim/ZoneServerSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "protocol/PacketLengths.h"
#include "framework/network/NStreamOperationPacketLength.h"
#include "framework/platform/Clock.h"
#include "protocol/PacketReader.h"
#include "protocol/PacketWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the link thread waits for bytes before it looks at the stop flag,
// the keep-alive schedule and a dropped link again.
constexpr uint32_t kPollMs = 50;

// Gives a fixed point on the steady clock, so a loop that waits several times spends one shared
// budget, and a change of the wall clock neither shortens nor lengthens it.
Clock::time_point DeadlineAfter(uint32_t timeout_ms) {
  return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// The attribute lets the compiler check the arguments against the format. Output beyond 511
// characters is cut, since vsnprintf keeps the last byte of the buffer for the terminator; text of
// unbounded length, such as a hex dump, must be appended outside.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Bytes 0x0a 0xff give "0a ff", and a length of 0 gives an empty string. Each byte is formatted by
// its own Printf call, so the limit of that buffer does not cut a long dump.
std::string Hex(const uint8_t* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += Printf(i == 0 ? "%02x" : " %02x", bytes[i]);
  return text;
}

// "<name>", then the body in hex when it has one.
template <class P>
std::string WithBody(const char* name, const P& packet) {
  // The hex is joined on here and not passed through Printf, so a long body is shown whole.
  return packet.body.empty() ? std::string(name)
                             : std::string(name) + " body=" + Hex(packet.body.data(), packet.body.size());
}

// Describe's routes: each sets the line of its packet.
using Describers = protocol::PacketRoutes<std::string>;

const Describers& GetDescribers() {
  using namespace protocol;
  // Built once, on first use; the language makes that initialisation thread-safe, and the table is
  // const afterwards, so concurrent Describe calls can share it. A packet needs a route here to be
  // shown by its fields: without one, Describe falls back to hex.
  static const Describers routes = [] {
    Describers r;
    r.On<HZ_ZONE_STATE>([](std::string& out, const HZ_ZONE_STATE& p) {
      out = Printf("HZ_ZONE_STATE zsid=%d connected=%u full=%u", p.zsid, p.connected, p.full);
      return true;
    });
    r.On<HZ_AUTH_OK>([](std::string& out, const HZ_AUTH_OK& p) {
      out = WithBody("HZ_AUTH_OK", p);
      return true;
    });
    r.On<HZ_LivePingAck_2A92>([](std::string& out, const HZ_LivePingAck_2A92& p) {
      out = WithBody("HZ_LivePingAck_2A92", p);
      return true;
    });
    r.On<HZ_LOGOUT_ACK>([](std::string& out, const HZ_LOGOUT_ACK& p) {
      out = Printf("HZ_LOGOUT_ACK aid=%u", p.aid);
      return true;
    });
    r.On<HZ_CHARNAME_CHANGED>([](std::string& out, const HZ_CHARNAME_CHANGED& p) {
      out = Printf("HZ_CHARNAME_CHANGED gid=%d", p.gid);
      return true;
    });
    r.On<HZ_USER_ZONE_ACK>([](std::string& out, const HZ_USER_ZONE_ACK& p) {
      out = Printf("HZ_USER_ZONE_ACK aid=%u value=%u", p.aid, p.value);
      return true;
    });
    r.On<HZ_PLAYER_INFO>([](std::string& out, const HZ_PLAYER_INFO& p) {
      out = Printf("HZ_PLAYER_INFO aid=%u zone_not_reported=%u values=%u,%u,%u service=%u", p.aid,
                   p.zone_not_reported, p.value1, p.value2, p.value3, p.service_value);
      return true;
    });
    r.On<HZ_PLAYER_CHECK>([](std::string& out, const HZ_PLAYER_CHECK& p) {
      out = Printf(
          "HZ_PLAYER_CHECK accepted=%u account=\"%s\" aid=%u gid=%d zero=%u slot=%d "
          "zone_not_reported=%u",
          p.accepted, p.account_name, p.aid, p.gid, p.zero, p.slot, p.zone_not_reported);
      return true;
    });
    r.On<HZ_DISCONNECT>([](std::string& out, const HZ_DISCONNECT& p) {
      out = Printf("HZ_DISCONNECT aid=%u reason=%u", p.aid, p.reason);
      return true;
    });
    r.On<HZ_DISCONNECT_EX>([](std::string& out, const HZ_DISCONNECT_EX& p) {
      out = Printf("HZ_DISCONNECT_EX aid=%u reason=%u", p.aid, p.reason);
      return true;
    });
    r.On<HZ_AccountNotice_2981>([](std::string& out, const HZ_AccountNotice_2981& p) {
      out = WithBody("HZ_AccountNotice_2981", p);
      return true;
    });
    r.On<HZ_AccountNotice_2983>([](std::string& out, const HZ_AccountNotice_2983& p) {
      out = WithBody("HZ_AccountNotice_2983", p);
      return true;
    });
    r.On<HZ_AccountNotice_29C0>([](std::string& out, const HZ_AccountNotice_29C0& p) {
      out = Printf("HZ_AccountNotice_29C0 value1=%u value2=%u", p.value1, p.value2);
      return true;
    });
    r.On<HZ_LIMIT_INFO>([](std::string& out, const HZ_LIMIT_INFO& p) {
      out = Printf("HZ_LIMIT_INFO aid=%u level_value=%u factors=%g,%g,%g level_code=%u", p.aid,
                   p.level_value, static_cast<double>(p.factors[0]),
                   static_cast<double>(p.factors[1]), static_cast<double>(p.factors[2]),
                   p.level_code);
      return true;
    });
    return r;
  }();
  return routes;
}

// An arrival check's reading of what came after its question.
struct CheckReading {
  // Set by CheckPlayer before any packet is served; the routes compare each packet with it.
  uint32_t aid = 0;
  std::optional<protocol::HZ_PLAYER_INFO> info;           // about the account, before the answer
  std::optional<ZoneServerSimulator::PlayerCheck> check;  // the answer about the account
};

// Routes through which CheckPlayer reads the recorded packets, one at a time and in order of
// arrival. They write only to the CheckReading they are given, so checks running at once share the
// table but not their results.
const protocol::PacketRoutes<CheckReading>& GetCheckRoutes() {
  using namespace protocol;
  static const PacketRoutes<CheckReading> routes = [] {
    PacketRoutes<CheckReading> r;
    r.On<HZ_PLAYER_INFO>([](CheckReading& reading, const HZ_PLAYER_INFO& info) {
      // News about other accounts is skipped. If several arrive for this account before the
      // answer, the last one is kept.
      if (info.aid == reading.aid) reading.info = info;
      return true;
    });
    r.On<HZ_PLAYER_CHECK>([](CheckReading& reading, const HZ_PLAYER_CHECK& answer) {
      // The account id alone ties an answer to its question; the gid is copied into the result but
      // not compared with the one asked about.
      if (answer.aid != reading.aid) return true;
      ZoneServerSimulator::PlayerCheck result;
      result.accepted = answer.accepted != 0;
      result.account_name = answer.account_name;
      result.gid = answer.gid;
      result.slot = answer.slot;
      result.zone_not_reported = answer.zone_not_reported != 0;
      // True only if the info was served earlier: packets are served in order and CheckPlayer
      // stops at the answer, so an info arriving later is not seen.
      result.info_first = reading.info.has_value();
      result.info = reading.info;
      reading.check = result;
      return true;
    });
    return r;
  }();
  return routes;
}

}  // namespace

// The packets that change the simulator's state beyond being recorded. The packet type comes from
// each handler's parameter. Handlers run inside Record with mutex_ held, so they must not call a
// public method that locks it, such as GetZoneState: the mutex is not recursive.
const ZoneServerSimulator::Routes& ZoneServerSimulator::GetRoutes() {
  static const Routes routes = [] {
    Routes r;
    r.On<&ZoneServerSimulator::OnZoneState>();
    r.On<&ZoneServerSimulator::OnAuthOk>();
    return r;
  }();
  return routes;
}

// Both threads run lambdas that hold this, so they have to end before the members are destroyed.
ZoneServerSimulator::~ZoneServerSimulator() { Stop(); }

// Opens the listener first, then the link, and undoes what it opened when a later step fails.
// State left from an earlier run is reset before either thread exists, so indexes into the
// received packets from before a restart no longer apply.
bool ZoneServerSimulator::Start(const Options& options, int* error) {
  int ignored = 0;
  int* cause = error != nullptr ? error : &ignored;
  options_ = options;
  // Must be cleared before the threads start, since both loops end as soon as they see it set.
  stop_.store(false);
  authenticated_.store(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    zones_.clear();
  }
  const uint32_t game_address =
      options.game_listen_address != 0 ? options.game_listen_address : options.own_address;
  const platform::SocketHandle listener =
      platform::Socket::Listen(game_address, options.game_listen_port, 16, cause);
  if (listener == platform::kInvalidSocket) return false;
  const platform::SocketHandle link = platform::Socket::ConnectFrom(
      options.own_address, options.server_address, options.server_port, cause, &stop_);
  if (link == platform::kInvalidSocket) {
    platform::Socket::Close(listener);
    return false;
  }
  platform::Socket::SetNoDelay(link);
  // Read back from the socket because a requested port of 0 lets the system choose one.
  game_port_.store(platform::Socket::LocalPort(listener));
  game_listener_.store(listener);
  link_.store(link);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the link thread starts. Set later, it could overwrite the false that the thread
    // stores when the link ends at once, and CheckPlayer would then wait on a dead link.
    link_open_ = true;
  }

  protocol::ZH_AUTH auth;
  auth.address = options.own_address;
  // The field is signed, so a port of 40000 is carried as -25536, which has the same 16 bits.
  auth.listen_port = static_cast<int16_t>(options.listen_port_announced);
  auth.zsid = options.zsid;
  // The link thread starts after ZH_AUTH is on its way, so nothing else
  // can be sent before it.
  if (!Send(auth) || !link_thread_.Start("ZoneSimLink", [this] { return ServeLink(); }) ||
      !arrival_thread_.Start("ZoneSimGame", [this] { return ServeArrivals(); })) {
    Stop();
    return false;
  }
  return true;
}

// Sets the flag first, then wakes and joins the threads, and closes the sockets only once no
// thread uses them. Received packets and zone states are kept, and can still be read until the
// next Start clears them.
void ZoneServerSimulator::Stop() {
  stop_.store(true);
  // Comes after the flag is set: the woken arrival loop tests the flag, and would otherwise go
  // back to accepting.
  platform::Socket::WakeAccept(game_listener_.load());
  // The link thread notices the flag after at most about one poll. On its way out it clears
  // link_open_ and notifies, which also releases an arrival thread waiting in CheckPlayer well
  // before that check's deadline.
  link_thread_.WaitForEnd(platform::kInfinite);
  link_thread_.Close();
  arrival_thread_.WaitForEnd(platform::kInfinite);
  arrival_thread_.Close();
  // Start may have failed before the link thread took the link over.
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    platform::Socket::CloseAbortive(link_.exchange(platform::kInvalidSocket));
  }
  // Closed after the arrival thread has ended, because that thread passes this handle to Accept.
  platform::Socket::Close(game_listener_.exchange(platform::kInvalidSocket));
  authenticated_.store(false);
  std::lock_guard<std::mutex> lock(mutex_);
  link_open_ = false;
}

// Returns copies, so the result stays valid while more packets arrive. A caller can poll by
// passing the number of packets it has already seen.
std::vector<ZoneServerSimulator::Received> ZoneServerSimulator::GetReceived(size_t first) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An index at or past the end gives an empty result; past the end, the iterator arithmetic below
  // would be undefined.
  if (first >= received_.size()) return {};
  return std::vector<Received>(received_.begin() + static_cast<std::ptrdiff_t>(first),
                               received_.end());
}

size_t ZoneServerSimulator::CountReceived(uint16_t header) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(received_.begin(), received_.end(),
                    [header](const Received& r) { return r.header == header; }));
}

// Counts from the last Start, not from the call, so packets already recorded count too. To wait
// for a new one when 2 are already there, pass 3. A closed link does not end the wait early; only
// the count or the deadline does.
bool ZoneServerSimulator::WaitFor(uint16_t header, uint32_t timeout_ms, size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_until(lock, DeadlineAfter(timeout_ms), [&] {
    return static_cast<size_t>(
               std::count_if(received_.begin(), received_.end(),
                             [header](const Received& r) { return r.header == header; })) >= count;
  });
}

std::map<int32_t, protocol::HZ_ZONE_STATE> ZoneServerSimulator::GetZoneStates() {
  std::lock_guard<std::mutex> lock(mutex_);
  return zones_;
}

std::optional<protocol::HZ_ZONE_STATE> ZoneServerSimulator::GetZoneState(int32_t zsid) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = zones_.find(zsid);
  if (it == zones_.end()) return std::nullopt;
  return it->second;
}

// The lock is held through the whole send, so packets from several threads do not mix on the
// stream, and the link thread cannot close the handle in the middle of a send. The bytes are not
// checked for framing.
bool ZoneServerSimulator::SendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(send_mutex_);
  const platform::SocketHandle link = link_.load();
  return link != platform::kInvalidSocket &&
         platform::Socket::SendAll(link, bytes.data(), bytes.size());
}

// The simulator keeps no player count of its own; the numbers reported are whatever the caller
// passes.
bool ZoneServerSimulator::ReportCountAndLimit(uint32_t count, uint32_t limit) {
  protocol::ZH_USER_COUNT_LIMIT report;
  report.user_limit = limit;
  report.user_count = count;
  return Send(report);
}

bool ZoneServerSimulator::ReportCount(uint32_t count) {
  protocol::ZH_USER_COUNT report;
  report.user_count = count;
  return Send(report);
}

bool ZoneServerSimulator::Leave(uint32_t aid, uint8_t kind, std::optional<int32_t> count) {
  // The presence of a count chooses the packet, not its value: a count of 0 still sends
  // ZH_USER_LEAVE_COUNT.
  if (count.has_value()) {
    protocol::ZH_USER_LEAVE_COUNT leave;
    leave.aid = aid;
    leave.kind = kind;
    leave.user_count = *count;
    return Send(leave);
  }
  protocol::ZH_USER_LEAVE leave;
  leave.aid = aid;
  leave.kind = kind;
  return Send(leave);
}

bool ZoneServerSimulator::Logout(uint32_t aid, std::optional<int32_t> count) {
  if (count.has_value()) {
    protocol::ZH_USER_LOGOUT_COUNT logout;
    logout.aid = aid;
    logout.user_count = *count;
    return Send(logout);
  }
  protocol::ZH_USER_LOGOUT logout;
  logout.aid = aid;
  return Send(logout);
}

// The zsid is the caller's and is not compared with the one announced in ZH_AUTH.
bool ZoneServerSimulator::UserZone(uint32_t aid, uint32_t value, int32_t zsid) {
  protocol::ZH_USER_ZONE zone;
  zone.aid = aid;
  zone.value = value;
  zone.zsid = zsid;
  return Send(zone);
}

bool ZoneServerSimulator::Keep(uint32_t aid, bool short_form) {
  protocol::ZH_USER_KEEP keep;
  // Index 0 of kIds is the 14-byte form and index 1 the 10-byte form.
  keep.id = protocol::ZH_USER_KEEP::kIds[short_form ? 1 : 0].id;
  keep.aid = aid;
  return Send(keep);
}

bool ZoneServerSimulator::Stay(uint32_t aid, int32_t gid, uint32_t auth_code, uint32_t count) {
  protocol::ZH_PLAYER_STAY stay;
  stay.aid = aid;
  stay.gid = gid;
  stay.auth_code = auth_code;
  stay.user_count = count;
  return Send(stay);
}

// Sends the question, then reads the recorded packets from a remembered position until one answers
// it. The link thread does the recording, so this must not run on that thread or with mutex_ held.
std::optional<ZoneServerSimulator::PlayerCheck> ZoneServerSimulator::CheckPlayer(
    uint32_t aid, int32_t gid, uint32_t auth_code, uint32_t timeout_ms) {
  size_t cursor = 0;
  {
    // Only what arrives after the question can be its answer.
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before sending, because the answer may be recorded before Send returns; a position
    // taken afterwards could skip it. With 7 packets recorded, the search starts at index 7.
    cursor = received_.size();
  }
  protocol::ZH_PLAYER_CHECK check;
  check.aid = aid;
  check.gid = gid;
  check.auth_code = auth_code;
  if (!Send(check)) return std::nullopt;

  const Clock::time_point deadline = DeadlineAfter(timeout_ms);
  CheckReading reading;
  reading.aid = aid;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    for (; cursor < received_.size(); ++cursor) {
      // The reference is good only while the lock is held, since a later push_back may move the
      // elements; the inner loop does not release it.
      const std::vector<uint8_t>& bytes = received_[cursor].bytes;
      GetCheckRoutes().Serve(reading, bytes.data(), static_cast<int32_t>(bytes.size()));
      if (reading.check.has_value()) return reading.check;
    }
    // Tested after the recorded packets are used up, so an answer that came just before the link
    // closed is still returned.
    if (!link_open_) return std::nullopt;
    // The wait releases the mutex, so a packet may be recorded just as the time runs out. The
    // cursor test then allows one more pass over it. A wake-up without news goes round again with
    // the same deadline.
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout &&
        cursor == received_.size()) {
      return std::nullopt;
    }
  }
}

void ZoneServerSimulator::DropLink() {
  {
    // From here on no call sends on the link; the link thread, the only
    // reader, closes it, so its descriptor is never reused under its read.
    std::lock_guard<std::mutex> lock(send_mutex_);
    // Whoever takes the handle out does the drop; a second call, or one without a link, returns at
    // once.
    if (link_.exchange(platform::kInvalidSocket) == platform::kInvalidSocket) return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The link thread compares link_ with its own copy on each turn, so it usually notices within
  // one poll; five seconds bounds the wait. Called from the link thread, this would wait for
  // itself.
  arrived_.wait_for(lock, std::chrono::seconds(5), [this] { return !link_open_; });
}

// Four fields of 4 bytes fill kArrivalSize exactly. ServeArrival reads them back in the same
// order, so the two must change together.
std::vector<uint8_t> ZoneServerSimulator::EncodeArrival(uint32_t aid, int32_t gid,
                                                        uint32_t auth_code) {
  std::vector<uint8_t> bytes(kArrivalSize);
  protocol::PacketWriter writer(bytes.data(), bytes.size());
  writer.U32(kArrivalMagic);
  writer.U32(aid);
  writer.I32(gid);
  writer.U32(auth_code);
  return bytes;
}

std::optional<bool> ZoneServerSimulator::Arrive(uint32_t address, uint16_t port, uint32_t aid,
                                                int32_t gid, uint32_t auth_code,
                                                uint32_t timeout_ms) {
  int error = 0;
  const platform::SocketHandle socket = platform::Socket::Connect(address, port, &error);
  if (socket == platform::kInvalidSocket) return std::nullopt;
  // Stays empty when the send fails, the time runs out or the peer closes without a verdict, which
  // keeps "no answer" apart from "refused".
  std::optional<bool> answer;
  const std::vector<uint8_t> message = EncodeArrival(aid, gid, auth_code);
  if (platform::Socket::SendAll(socket, message.data(), message.size())) {
    uint8_t verdict = 0;
    // Receive treats 0 as "no time-out": keep the promise to end.
    if (platform::Socket::Receive(socket, &verdict, 1, std::max<uint32_t>(timeout_ms, 1)) == 1) {
      answer = verdict == 1;
    }
  }
  platform::Socket::Close(socket);
  return answer;
}

// Each turn sends a keep-alive if one is due, waits briefly for bytes and cuts complete packets
// off the front of the buffer. It ends on Stop, DropLink, a closed or failed link, or bytes that
// cannot be framed, and all of these share the clean-up below the loop.
int ZoneServerSimulator::ServeLink() {
  // This thread alone reads and closes the link; DropLink and Stop only ask.
  const platform::SocketHandle link = link_.load();
  const auto period = std::chrono::milliseconds(options_.keep_alive_ms);
  Clock::time_point next_ping = Clock::now() + period;
  std::vector<uint8_t> buffer;
  uint8_t chunk[4096];
  bool framed = true;
  while (framed && !stop_.load() && link_.load() == link) {
    if (Clock::now() >= next_ping) {
      // The result is ignored: the loop learns of a broken link from Receive. While silent the
      // schedule keeps running, so after silence ends the next keep-alive is due within one
      // period.
      if (!silent_.load()) Send(protocol::ZH_LivePing_2A91{});
      // Counted from now and not from the missed time, so a delay does not cause a burst of
      // keep-alives.
      next_ping = Clock::now() + period;
    }
    const long got = platform::Socket::Receive(link, chunk, sizeof chunk, kPollMs);
    if (got == platform::Socket::kReceiveTimedOut) continue;
    if (got <= 0) break;
    buffer.insert(buffer.end(), chunk, chunk + got);
    // One read may bring several packets or part of one. If 20 bytes hold a 14-byte packet and the
    // start of another, the first is recorded and 6 bytes stay for the next read.
    for (;;) {
      const auto framing = NStreamOperationPacketLength::Frame(
          buffer.data(), static_cast<int32_t>(buffer.size()), &protocol::LookupPacketLength);
      if (framing.verdict == NStreamOperationPacketLength::Verdict::kNeedMore) break;
      if (framing.verdict != NStreamOperationPacketLength::Verdict::kComplete) {
        // No packet boundary can be found again in this stream: record the
        // bytes as they are (header of the unknown id) and close the link, as
        // the server does with a peer it cannot frame.
        Record(buffer.data(), static_cast<int32_t>(buffer.size()));
        framed = false;
        break;
      }
      Record(buffer.data(), framing.length);
      buffer.erase(buffer.begin(), buffer.begin() + framing.length);
    }
  }
  // Only this thread sets the flag, through Record, so once the loop is over it stays false until
  // another Start.
  authenticated_.store(false);
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    platform::SocketHandle expected = link;
    // Clears the handle if it is still this link; after DropLink it is already invalid and stays
    // so. The socket is closed under the same lock, so no SendRaw is still using it.
    link_.compare_exchange_strong(expected, platform::kInvalidSocket);
    platform::Socket::CloseAbortive(link);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Follows the close, so a DropLink caller released by this finds the socket already closed.
  link_open_ = false;
  arrived_.notify_all();
  return 0;
}

void ZoneServerSimulator::Record(const uint8_t* packet, int32_t length) {
  const size_t size = static_cast<size_t>(length);
  const uint16_t header = protocol::PacketReader(packet, size).U16();
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored whether or not a route exists, so packets without a handler still reach GetReceived,
  // WaitFor and CheckPlayer.
  received_.push_back({header, std::vector<uint8_t>(packet, packet + size)});
  // Served under the lock, so a waiter woken by this packet sees what it changed.
  GetRoutes().Serve(*this, packet, length);
  arrived_.notify_all();
}

void ZoneServerSimulator::OnZoneState(const protocol::HZ_ZONE_STATE& state) {
  // Runs with mutex_ held by Record. A new state replaces the old one for its zsid as a whole.
  zones_[state.zsid] = state;
}

void ZoneServerSimulator::OnAuthOk(const protocol::HZ_AUTH_OK& /*ok*/) {
  // The arrival of the packet is what counts; its body is not read.
  authenticated_.store(true);
}

// Clients are served one after another on this thread, so a slow one delays those behind it.
int ZoneServerSimulator::ServeArrivals() {
  while (!stop_.load()) {
    int error = 0;
    const platform::SocketHandle client =
        platform::Socket::Accept(game_listener_.load(), nullptr, nullptr, &error);
    if (client == platform::kInvalidSocket) {
      if (stop_.load()) break;
      // Keeps a lasting Accept failure from turning the loop into a busy spin.
      platform::SleepMs(10);
      continue;
    }
    ServeArrival(client);
  }
  return 0;
}

// The time limit applies twice, once to receiving the message and once to the check, so with the
// default 5000 ms a client can hold this thread for about 10 seconds. On every path without an
// answer from the character server, the client sees the connection close with no verdict.
void ZoneServerSimulator::ServeArrival(platform::SocketHandle client) {
  const Clock::time_point deadline = DeadlineAfter(options_.arrival_check_ms);
  uint8_t message[kArrivalSize];
  size_t have = 0;
  while (have < kArrivalSize && !stop_.load() && Clock::now() < deadline) {
    const long got =
        platform::Socket::Receive(client, message + have, kArrivalSize - have, kPollMs);
    if (got == platform::Socket::kReceiveTimedOut) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  if (have == kArrivalSize) {
    protocol::PacketReader reader(message, sizeof message);
    const uint32_t magic = reader.U32();
    const uint32_t aid = reader.U32();
    const int32_t gid = reader.I32();
    const uint32_t auth_code = reader.U32();
    if (magic == kArrivalMagic) {
      const std::optional<PlayerCheck> check =
          CheckPlayer(aid, gid, auth_code, options_.arrival_check_ms);
      if (check.has_value()) {
        const uint8_t verdict = check->accepted ? 1 : 0;
        platform::Socket::SendAll(client, &verdict, 1);
      }
    }
  }
  platform::Socket::Close(client);
}

std::string ZoneServerSimulator::Describe(const uint8_t* packet, size_t length) {
  std::string out;
  if (GetDescribers().Serve(out, packet, static_cast<int32_t>(length))) return out;
  // The id takes two bytes, so a shorter packet is shown with id 0: the single byte 0x34 gives
  // "unknown id=0x0000 length=1 bytes=34".
  const uint16_t header = length >= 2 ? protocol::PacketReader(packet, length).U16() : 0;
  return Printf("unknown id=0x%04x length=%zu bytes=", header, length) + Hex(packet, length);
}
